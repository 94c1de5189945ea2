// The vendor window on the root frame with the real item and character
// clients: the shared texts and rules, how offers open, reuse and replace
// the window, and the merchant's pages from the choice of a row to the
// message sent and the answer shown.
#include <cmath>
#include <limits>

#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uierror.h"

namespace {

using namespace vendortest;

// ---------------------------------------------------------------------------
// Texts and rules.

TEST(VendorTexts, FailedTransactionTextsByErrorAndService) {
    // Per error: the text of service 0, of service 8 and of any other.
    const struct {
        // A zero error still yields a text, 1084, the same one the table expects for the numbers
        // 4, 13, 16, 20 and 0xFFFFFFFF. Error 2 is the one row whose three columns differ: 58770
        // for service 0, 1033 for service 8 and 1084 for the others.
        uint32_t error, account, guild, other;
    } cases[] = {
        {0, 1084, 1084, 1084},    {1, 58771, 58771, 58771}, {2, 58770, 1033, 1084},  {3, 1083, 1083, 1083},
        {4, 1084, 1084, 1084},    {5, 1085, 1085, 1085},    {6, 1086, 1086, 1086},   {7, 1088, 1088, 1088},
        {8, 1089, 1089, 1089},    {9, 1087, 1087, 1087},    {10, 1055, 1055, 1055},  {11, 1064, 1064, 1064},
        {12, 1035, 1035, 1035},   {13, 1084, 1084, 1084},   {14, 1034, 1034, 1034},  {15, 1091, 1091, 1091},
        {16, 1084, 1084, 1084},   {17, 1090, 1090, 1090},   {18, 1092, 1092, 1092},  {19, 1093, 1093, 1093},
        {20, 1084, 1084, 1084},   {0xFFFFFFFF, 1084, 1084, 1084},
    };
    // The last column is checked with two services, 1 and 13, so a text tied to service 0 or 8 by
    // mistake in a range check would show up on either side of 8.
    for (const auto& c : cases) {
        EXPECT_EQ(VnTransactionErrorText(0, c.error), c.account) << c.error;
        EXPECT_EQ(VnTransactionErrorText(8, c.error), c.guild) << c.error;
        EXPECT_EQ(VnTransactionErrorText(1, c.error), c.other) << c.error;
        EXPECT_EQ(VnTransactionErrorText(13, c.error), c.other) << c.error;
    }
}

// The typed text is read to a number and then fitted. A number above the maximum becomes the
// maximum; any other is rounded down to a multiple of the step, but never below one step. With
// step 5 and maximum 12, 7 gives 5, 12 gives 10, and 13 gives 12, which is not a multiple of 5.
TEST(VendorTexts, QuantityClampAndTypedNumbers) {
    const struct {
        const wchar_t* typed;
        uint32_t step, maximum, value;
    } cases[] = {
        {L"7", 5, 12, 5},
        {L"13", 5, 12, 12},  // the maximum itself, not a multiple of the step
        {L"12", 5, 12, 10},  // under the maximum: a multiple of the step
        {L"10", 5, 12, 10},
        {L"abc", 5, 12, 5},  // letters read as 0: the step
        {L"", 5, 12, 5},
        {L"9x", 1, 250, 9},  // the reading stops at the first non-digit
        {L"4294967297", 1, 250, 250},  // saturates; never wraps to 1
        {L"4294967295", 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {L"99999999999999999999", 1, 7, 7},
        {L"0", 1, 7, 1},
    };
    // Parse and clamp run as a chain because the saturated result of the first has to land on the
    // maximum in the second: twenty nines read as 0xFFFFFFFF and come out as 7 when the maximum is
    // 7.
    for (const auto& c : cases)
        EXPECT_EQ(VnQuantityClamp(VnQuantityParse(c.typed), c.step, c.maximum), c.value) << (const void*)c.typed;
    // The reading is checked without the clamp here, since a clamp could hide a wrapped number.
    // 4294967297 is 2^32 + 1 and would wrap to 1.
    EXPECT_EQ(VnQuantityParse(L"4294967297"), 0xFFFFFFFFu);
    // The largest number that fits in 32 bits is read exactly, so the same result stands for this
    // number and for one that saturated.
    EXPECT_EQ(VnQuantityParse(L"4294967295"), 0xFFFFFFFFu);
    // 429496729 is the largest number that can still be multiplied by ten within 32 bits
    // (4294967290), so it sits right at the edge of an overflow check made before each digit.
    EXPECT_EQ(VnQuantityParse(L"429496729"), 429496729u);
}

// The limit is gold divided by unit price, rounded down, capped at 10 for single items and 250 for
// stackable ones, and at least 1. So 95 gold at 10 gives 9, 2499 at 10 gives 249, and 5 at 10
// gives 1 although not even one can be paid. A unit price of 0 must not divide; it gives the cap.
TEST(VendorTexts, BuyLimitsAndUnitPrices) {
    const struct {
        uint32_t gold, unit;
        bool stackable;
        uint32_t limit;
    } limits[] = {
        {95, 10, false, 9},   {1000, 10, false, 10}, {1000, 10, true, 100}, {5, 10, false, 1},
        {5, 10, true, 1},     {0, 0, false, 10},     {0, 0, true, 250},     {100000, 1, true, 250},
        {2499, 10, true, 249},
    };
    // The limit alone does not tell whether one item is affordable, as 5 gold at 10 also gives 1.
    // Callers need a separate check of the price, which the buy page's tests look at through the
    // button.
    for (const auto& c : limits)
        EXPECT_EQ(VnBuyQuantityLimit(c.gold, c.unit, c.stackable), c.limit) << c.gold << "/" << c.unit;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The buy price is twice the value times the factor: 50 at 1.0 is 100, and 3 at 0.5 is 3. The
    // result may not pass VN_PRICE_MAX, 4,194,303: 0x1FFFFF doubles to 0x3FFFFE and is accepted,
    // while 0x200000 doubles to 0x400000 and is refused. Negative, infinite and NaN factors are
    // refused as well. A price of 0 is valid and differs from no price.
    const struct {
        uint32_t value;
        float factor;
        bool priced;
        uint32_t price;
    } prices[] = {
        {50, 1.0f, true, 100},        {3, 0.5f, true, 3},           {0, 1.0f, true, 0},
        {0x1FFFFF, 1.0f, true, 0x3FFFFE}, {0x200000, 1.0f, false, 0}, {0xFFFFFFFF, 1.0f, false, 0},
        {50, -1.0f, false, 0},        {50, nan, false, 0},          {50, INFINITY, false, 0},
    };
    for (const auto& c : prices) {
        // The 77 is there to be overwritten. A refused price must set the output to 0, so a caller
        // that ignores the return value does not keep an old price.
        uint32_t price = 77;
        EXPECT_EQ(VnBuyUnitPrice(c.value, c.factor, &price), c.priced) << c.value << " x " << c.factor;
        EXPECT_EQ(price, c.price) << c.value << " x " << c.factor;
    }
    // The sell price is the value itself, without doubling or a factor. VN_PRICE_MAX is still
    // accepted and one more is refused.
    uint32_t price = 0;
    EXPECT_TRUE(VnSellUnitPrice(VN_PRICE_MAX, &price));
    EXPECT_EQ(price, VN_PRICE_MAX);
    EXPECT_FALSE(VnSellUnitPrice(VN_PRICE_MAX + 1, &price));
    EXPECT_FALSE(VnSellUnitPrice(0xFFFFFFFF, &price));
}

// Each picture group has four cells: normal, pushed, checked, and pushed while checked, at offsets
// 0 to 3. Bags 0 and 4 share the group at 0, bags 1, 2 and 3 start at 4, 8 and 12, and
// ITEM_BAG_SLOTS starts at 16. A disabled button takes offset 1 whatever its other states, so bag
// 2 disabled, pushed and checked gives 8 + 1 = 9.
TEST(VendorTexts, BagButtonImages) {
    // {bag, enabled, pushed, checked} -> cell.
    const struct {
        uint32_t bag;
        bool enabled, pushed, checked;
        uint32_t image;
    } cases[] = {
        {0, true, false, false, 0},   {4, true, false, false, 0},  {0, true, true, true, 3},   {4, true, true, true, 3},
        {1, true, false, false, 4},   {1, true, true, false, 5},   {1, true, false, true, 6}, {1, true, true, true, 7},
        {2, false, true, true, 9},    {3, true, false, true, 14},  {3, false, false, false, 13},
        {ITEM_BAG_SLOTS, true, false, true, 18}, {ITEM_BAG_SLOTS, false, false, false, 17},
        {5, true, false, false, VN_BAG_IMAGE_NONE}, {20, true, false, false, VN_BAG_IMAGE_NONE},
    };
    // Bags 5 and 20 belong to no group and give VN_BAG_IMAGE_NONE, so a caller has to look for
    // that value before it uses the result as a cell.
    for (const auto& c : cases)
        EXPECT_EQ(VnBagButtonImage(c.bag, c.enabled, c.pushed, c.checked), c.image) << c.bag;
}

TEST(VendorTexts, BagPreferences) {
    // The flags are not one run: slots 0 to 3 map to 61 to 64, but slot 4 maps to 79, so adding
    // the slot to 61 would be wrong for the last one. PREF_FLAGS is the answer for a slot that has
    // no flag.
    const uint32_t flags[] = {61, 62, 63, 64, 79, PREF_FLAGS, PREF_FLAGS, PREF_FLAGS};
    // This array runs parallel to the flags above, entry by entry. ITEM_BAG_SLOTS has a button
    // picture but no preference flag.
    const uint32_t slots[] = {0, 1, 2, 3, 4, 5, ITEM_BAG_SLOTS, 0xFFFFFFFF};
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i)
        EXPECT_EQ(VendorGetBagPrefFlag(slots[i]), flags[i]) << slots[i];
}

// The cost line: the warning markup around exactly the part that cannot
// be paid, and only when asked for.
TEST_F(VendorTest, CostLineWarnsAroundWhatCannotBePaid) {
    // The balance is 500 gold and 4 points, so the cases lie at and just past each limit: 500 and
    // 4 are paid, 501 or 5 are not.
    Gold(500);
    ICharCliGetContext()->stat[13][0] = ICharCliGetContext()->stat[13][1] = 4;
    // The markup is built with the same encoded text calls as the rest of the line, because the
    // comparison below is of coded text and not of the text as displayed.
    const auto warnOpen = [](TextWordArray* b) { TextBufferAppend(b, 8, {{TEXT_PARAM_STR1, L"<c=@Warning>"}}); };
    const auto warnClose = [](TextWordArray* b) { TextBufferAppend(b, 8, {{TEXT_PARAM_STR1, L"</c>"}}); };
    const struct {
        uint32_t gold, points;
        bool warn, paid, pointsWarned, goldWarned;
    } cases[] = {
        {500, 4, true, true, false, false},  {501, 4, true, false, false, true}, {500, 5, true, false, true, false},
        {900, 9, true, false, true, true},   {900, 9, false, false, false, false}, {500, 0, true, true, false, false},
        {600, 0, true, false, false, true},
    };
    // The return value and the markup are separate results. With 900 gold, 9 points and no warning
    // asked for, the line stays unmarked but the function still reports that the cost cannot be
    // paid.
    for (const auto& c : cases) {
        TextWordArray built;
        // The buffer starts with another text already in it, so a function that replaced the
        // contents instead of appending would fail the comparison.
        TextBufferEncodeId(&built, 100);
        EXPECT_EQ(VnCostTextAppend(&built, c.gold, c.points, c.warn), c.paid) << c.gold << "/" << c.points;
        TextWordArray expected;
        TextBufferEncodeId(&expected, 100);
        // Points come before gold, and with 0 points their part and the text 9 after it are both
        // left out. The gold part is expected in each case.
        if (c.points) {
            if (c.pointsWarned)
                warnOpen(&expected);
            TextBufferAppend(&expected, 2507, {{TEXT_PARAM_NUM1, c.points}});
            if (c.pointsWarned)
                warnClose(&expected);
            // The separating text goes in after the closing markup, so a warning on the points
            // covers neither it nor the gold.
            TextBufferAppendId(&expected, 9);
        }
        if (c.goldWarned)
            warnOpen(&expected);
        TextBufferAppendCoded(&expected, ItemCliFormatGold(c.gold, true));
        if (c.goldWarned)
            warnClose(&expected);
        // Wrapping both sides in std::wstring compares the characters; the bare pointers of two
        // buffers would never be equal.
        EXPECT_EQ(std::wstring(built.Ptr()), std::wstring(expected.Ptr())) << c.gold << "/" << c.points;
    }
}

// ---------------------------------------------------------------------------
// The window.

std::vector<std::pair<uint32_t, uint32_t>> s_refreshes;  // {page code, page frame}

// Put on top of a page, this procedure notes each refresh message that carries no parameter and
// passes the message on, so the page goes on working while it is watched. The list is global and
// outlives a test, so clear it before the part to be measured.
int RecordRefreshProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == VENDOR_MSG_REFRESH && !param)
        s_refreshes.emplace_back(FrameGetCode(hdr->frameId), hdr->frameId);
    return FrameDefProc(hdr, param, out);
}

// These helpers look frames up anew by their codes on each call. That matters because an offer can
// replace the window, after which a stored window or page id is no longer the current one.
class VendorWindowTest : public VendorTest {
protected:
    uint32_t Window(uint32_t code = VENDOR_WINDOW_CODE) const { return FrameGetChild(m_view, code); }
    static uint32_t Pages(uint32_t window) { return FrameGetChild(window, VENDOR_CHILD_PAGES); }
    // Page codes count from 0 in the order the offers were added. The tests rely on getting 0 for
    // a code without a page.
    static uint32_t Page(uint32_t window, int32_t code) { return CtlPageGetPageFrame(Pages(window), code); }
    // The page procedures of a window in page order.
    static std::vector<FrameProc> Procs(uint32_t window) {
        std::vector<FrameProc> procs;
        // The loop ends at the first code that has no page, so it depends on the codes being
        // without gaps. A page of a class outside the four listed adds nothing, which makes the
        // result shorter than the number of pages.
        for (int32_t code = 0; uint32_t page = Page(window, code); ++code) {
            for (FrameProc proc : {VnBuyProc, VnSellProc, VnCraftProc, VnPageStandInProc}) {
                if (FrameHasClass(page, proc)) {
                    procs.push_back(proc);
                    break;
                }
            }
        }
        return procs;
    }
};

// Only the first offer is marked fresh. The two that follow come from the same NPC and are not
// fresh, so they add tabs to the open window in the order they arrive.
TEST_F(VendorWindowTest, OneNpcsOffersAreTabsOfOneWindow) {
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1).Get());
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_SELL, VT_NPC, 0).Get());
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_CRAFT, VT_NPC, 0).Get());
    const uint32_t window = Window();
    ASSERT_TRUE(window);
    EXPECT_EQ(FrameGetCode(window), 72u);
    EXPECT_FALSE(Window(VENDOR_WINDOW_CODE_NPC));
    EXPECT_EQ(Procs(window), (std::vector<FrameProc>{VnBuyProc, VnSellProc, VnCraftProc}));
    EXPECT_FALSE(Page(window, 3));
    EXPECT_EQ(VendorGetNpc(), VT_NPC);

    // A tab switch refreshes every page.
    s_refreshes.clear();
    // The recorders go on after the pages exist and after the list is cleared, so refreshes sent
    // while the window was being built are not counted.
    for (int32_t code = 0; code < 3; ++code)
        FrameSubclass(Page(window, code), RecordRefreshProc, 0);
    // The notification names page 2 as the selected one, yet all three pages must be refreshed,
    // once each and in page order.
    FrameNotifyParent(Pages(window), CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    ASSERT_EQ(s_refreshes.size(), 3u);
    for (uint32_t code = 0; code < 3; ++code)
        EXPECT_EQ(s_refreshes[code].first, code);
}

TEST_F(VendorWindowTest, AnotherNpcsFreshOfferReplacesTheWindow) {
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1).Get());
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_SELL, VT_NPC, 0).Get());
    const uint32_t first = Window();
    // Two bare frames are put under the codes of the talk window and the NPC window. A fresh offer
    // from another NPC has to close these along with the vendor window.
    const uint32_t talk = FrameCreate(m_view, 0, VENDOR_WINDOW_CODE_TALK, FrameDefProc, nullptr, nullptr);
    const uint32_t faction = FrameCreate(m_view, 0, VENDOR_WINDOW_CODE_NPC, FrameDefProc, nullptr, nullptr);
    ASSERT_TRUE(first && talk && faction);

    // The first window is taken through timers, layout, painting and text updates before it is
    // replaced, so the replacement meets frames in their settled state. The same passes run again
    // afterwards because a leftover reference to a destroyed frame may only be noticed when the
    // frames are next processed.
    const auto failure = vhtest::CatchAssertion([&] {
        IFrameRecycleIds();
        IFrameRunTimers(1.0f);
        FrameLayoutPass();
        IFrameContentUpdate(0.1f);
        TextUpdate(100);
        IFrameRunTimers(1.0f);
        FrameLayoutPass();
        IFrameContentUpdate(0.1f);
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_SELL, VT_NPC_OTHER, 1).Get());
        // The frames go on living: ids recycled, timers, layout, paint, texts.
        IFrameRecycleIds();
        IFrameRunTimers(1.0f);
        FrameLayoutPass();
        IFrameContentUpdate(0.1f);
        TextUpdate(100);
        IFrameRunTimers(1.0f);
        FrameLayoutPass();
        IFrameContentUpdate(0.1f);
    });
    // The streamed text is evaluated only if the check fails, so the failure record is not read
    // when there is none. The same holds for the other checks of this form.
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const uint32_t second = Window();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Destruction may be finished or still under way at this point, and both count as closed.
    EXPECT_TRUE(!FrameIsValid(first) || FrameIsDestroying(first));
    EXPECT_FALSE(FrameGetChild(m_view, VENDOR_WINDOW_CODE_TALK));
    EXPECT_FALSE(FrameGetChild(m_view, VENDOR_WINDOW_CODE_NPC));
    // The sell page stands alone in the new window: neither the buy tab nor the old sell tab is
    // carried over from the first NPC.
    EXPECT_EQ(Procs(second), std::vector<FrameProc>{VnSellProc});
    EXPECT_EQ(VendorGetNpc(), VT_NPC_OTHER);
}

// The faction offer comes from the same NPC and is not fresh, yet it opens a second window under
// its own code instead of a third kind of tab. Both windows then exist side by side, and the first
// keeps its buy page.
TEST_F(VendorWindowTest, FactionOffersGoToTheNpcWindow) {
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1).Get());
    Offer faction(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, VT_NPC, 0);
    faction.record.word[0] = 1;
    GmViewOpenVendor(m_view, faction.Get());
    const uint32_t npc = Window(VENDOR_WINDOW_CODE_NPC);
    ASSERT_TRUE(npc);
    EXPECT_TRUE(FrameHasClass(npc, VendorProc));
    EXPECT_TRUE(FrameHasClass(Page(npc, 0), VnGuildAdjustFactionProc));
    EXPECT_FALSE(Page(npc, 1));
    EXPECT_EQ(Procs(Window()), std::vector<FrameProc>{VnBuyProc});
}

TEST_F(VendorWindowTest, GuildRegistrationMakesTheWindowBigAndKeepsItsTabs) {
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1).Get());
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_SELL, VT_NPC, 0).Get());
    const uint32_t window = Window();
    // The window's user data is its size mark: 0 for the ordinary size, 1 for the big one.
    EXPECT_EQ(FrameGetUserData(window), 0u);
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_GUILD_REGISTER, VT_NPC, 0).Get());
    // The window grows in place. The id is unchanged and the guild page is added as the third tab
    // behind the two already there.
    EXPECT_EQ(Window(), window);
    EXPECT_EQ(FrameGetUserData(window), 1u);
    EXPECT_TRUE(FrameHasClass(Page(window, 0), VnBuyProc));
    EXPECT_TRUE(FrameHasClass(Page(window, 1), VnSellProc));
    EXPECT_TRUE(FrameHasClass(Page(window, 2), VnGuildRegisterProc));
    // A later ordinary offer keeps it big.
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 0).Get());
    EXPECT_EQ(FrameGetUserData(window), 1u);
    EXPECT_TRUE(FrameHasClass(Page(window, 3), VnBuyProc));
}

TEST_F(VendorWindowTest, ExitClosesEveryTab) {
    // Each page's Exit button: buy, sell and the collector.
    const uint32_t exits[] = {VN_BUY_CHILD_EXIT, VN_SELL_CHILD_EXIT, VN_COLLECT_CHILD_EXIT};
    for (int32_t code = 0; code < 3; ++code) {
        SCOPED_TRACE(code);
        // The click at the end of each round closes the window with all its tabs, so every round
        // builds the three pages again before it tries the next Exit button.
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1).Get());
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_SELL, VT_NPC, 0).Get());
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_COLLECT, VT_NPC, 0).Get());
        const uint32_t window = Window();
        ASSERT_TRUE(window);
        const uint32_t exit = FrameGetChild(Page(window, code), exits[code]);
        ASSERT_TRUE(exit);
        Click(exit);
        EXPECT_FALSE(Window());
    }
}

// Unknown services must be harmless both as a fresh offer and as a follow-up, since the two take
// different paths: a fresh one may end a window, a follow-up may add a tab.
TEST_F(VendorWindowTest, OffersWithoutAPageOpenNothing) {
    for (uint32_t service : {7u, 17u, 99u, 0xFFFFFFFFu}) {
        for (uint32_t fresh : {0u, 1u}) {
            const auto failure = vhtest::CatchAssertion(
                [&] { GmViewOpenVendor(m_view, Offer(service, VT_NPC, fresh).Get()); });
            EXPECT_FALSE(failure) << service << ": " << failure->expression;
            EXPECT_FALSE(Window()) << service;
            EXPECT_FALSE(Window(VENDOR_WINDOW_CODE_NPC)) << service;
        }
    }
    // Service 7 at an open window adds no tab; a fresh one still ends the
    // last NPC's window.
    GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1).Get());
    GmViewOpenVendor(m_view, Offer(7, VT_NPC, 0).Get());
    EXPECT_FALSE(Page(Window(), 1));
    // The change of NPC takes effect even though the service has no page: the old window closes,
    // no new one opens, and the NPC on record is the new one.
    GmViewOpenVendor(m_view, Offer(7, VT_NPC_OTHER, 1).Get());
    EXPECT_FALSE(Window());
    EXPECT_EQ(VendorGetNpc(), VT_NPC_OTHER);
}

// ---------------------------------------------------------------------------
// The buy page.

constexpr uint32_t VT_SWORD = 501;    // value 50: 100 at factor 1.0
constexpr uint32_t VT_SHIELD = 502;   // value 5: 10 at factor 1.0
constexpr uint32_t VT_ARROWS = 503;   // value 5, stackable
constexpr uint32_t VT_FREE = 504;     // value 0
// Value 0 and stackable, so its quantity limit is the cap of 250, where the unstackable free item
// stops at 10.
constexpr uint32_t VT_FREE_STACK = 505;
constexpr uint32_t VT_PRICELESS = 506;  // value 0xFFFFFFFF

// The stock is chosen so that each item brings out one rule of price or quantity. With 1000 gold
// and a factor of 1.0 the sword costs 100 and can be bought 10 times.
class VendorBuyTest : public VendorWindowTest {
protected:
    void SetUp() override {
        VendorWindowTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before items are added to a client that may not be ready.
        if (HasFatalFailure())
            return;
        Item(VT_SWORD, 0, 50);
        Item(VT_SHIELD, 0, 5);
        Item(VT_ARROWS, 0, 5, VN_ITEM_FLAG_STACKABLE);
        Item(VT_FREE, 0, 0);
        Item(VT_FREE_STACK, 0, 0, VN_ITEM_FLAG_STACKABLE);
        Item(VT_PRICELESS, 0, 0xFFFFFFFF);
        Gold(1000);
    }
    // The offer is fresh, so the buy page is page 0 of its window. The item order given here is
    // the order the list is expected to show.
    uint32_t OpenBuy(float factor = 1.0f) {
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1, factor,
                                       {VT_SWORD, VT_SHIELD, VT_ARROWS, VT_FREE, VT_FREE_STACK, VT_PRICELESS})
                                     .Get());
        return Page(Window(), 0);
    }
    static void Choose(uint32_t page, uint32_t item) {
        CtlFrameListSelectItem(FrameGetChild(page, VN_BUY_CHILD_LIST), item);
    }
    static uint32_t Quantity(uint32_t page) {
        return FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_DETAIL), VN_BUY_ROW_QUANTITY);
    }
    // Types into the quantity control's edit box.
    static void Type(uint32_t quantity, const wchar_t* text) {
        const uint32_t edit = FrameGetChild(quantity, VN_QUANTITY_CHILD_EDIT);
        // Setting the text is followed by the change notification, which is what makes the
        // quantity control read the box and fit the number.
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    // The most the control takes.
    static uint32_t Maximum(uint32_t quantity) {
        // The maximum is found by setting the largest 32-bit number and reading back what the
        // control made of it. The earlier value is put back, so a test can still check it
        // afterwards.
        const uint32_t kept = Query(quantity, VN_QUANTITY_MSG_GET_VALUE);
        FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF}), nullptr);
        const uint32_t maximum = Query(quantity, VN_QUANTITY_MSG_GET_VALUE);
        FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>((uintptr_t)kept), nullptr);
        return maximum;
    }
    static std::wstring ErrorText(uint32_t box) {
        const uint32_t view = FrameGetChild(FrameGetChild(box, UI_ERROR_CHILD_DIALOG), DLG_MSG_CHILD_VIEW);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
        // An empty coded text yields an empty string, so a missing message fails a comparison and
        // is not read through a null pointer.
        return coded.Count() ? coded.Ptr() : L"";
    }
};

// The item without a valid price is still listed. Being listed and being for sale are separate:
// the button decides the second.
TEST_F(VendorBuyTest, ListsTheOfferInOrder) {
    const uint32_t page = OpenBuy();
    TArray<uint32_t> rows;
    CtlFrameListGetItems(CtlViewGetPage(FrameGetChild(page, VN_BUY_CHILD_LIST)), &rows, true);
    std::vector<uint32_t> items;
    for (uint32_t i = 0; i < rows.Count(); ++i)
        items.push_back(Query(rows[i], VN_ITEM_MSG_GET_ITEM));
    EXPECT_EQ(items, (std::vector<uint32_t>{VT_SWORD, VT_SHIELD, VT_ARROWS, VT_FREE, VT_FREE_STACK, VT_PRICELESS}));
    // The list selects its first row: the detail shows it.
    const uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_EQ(Query(detail, VN_ITEM_MSG_GET_ITEM), VT_SWORD);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_BUY_CHILD_BUY)));
}

TEST_F(VendorBuyTest, BuyingSendsThePriceAndAnswersAreShown) {
    const uint32_t page = OpenBuy();
    const uint32_t buy = FrameGetChild(page, VN_BUY_CHILD_BUY);
    Choose(page, VT_SWORD);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_BUY_CHILD_DETAIL)));
    EXPECT_TRUE(FrameIsEnabled(buy));
    // Three swords at 100 each make the 300 gold in the message.
    Type(Quantity(page), L"3");
    Click(buy);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint32_t>& m = sent[0];
    ASSERT_EQ(m.size(), 48u);
    EXPECT_EQ(m[0], 75u);
    EXPECT_EQ(m[1], CHAR_TRANSACTION_BUY);
    EXPECT_EQ(m[2], 300u);   // gold given
    EXPECT_EQ(m[3], 0u);     // no item given
    EXPECT_EQ(m[20], 0u);
    EXPECT_EQ(m[25], 0u);    // no gold received
    EXPECT_EQ(m[26], 1u);    // one item received
    EXPECT_EQ(m[27], VT_SWORD);
    EXPECT_EQ(m[43], 1u);
    // The quantity is one byte, so only the low byte of the word is compared.
    EXPECT_EQ(m[44] & 0xFF, 3u);

    // One request out: the button waits and a click sends nothing.
    EXPECT_FALSE(FrameIsEnabled(buy));
    Click(buy);
    // A double click on a row is a second way to buy. It has to respect the pending request just
    // as the button does, or the same purchase could go out twice.
    const uint32_t row = CtlFrameListGetItemFrameId(FrameGetChild(page, VN_BUY_CHILD_LIST), VT_SWORD);
    FrameNotifyParent(row, VN_ITEM_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
    EXPECT_TRUE(Sent().empty());

    // Another service's answer is not this page's.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_SELL);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_SELL, 10);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_FALSE(FrameGetChild(page, VN_BUY_CHILD_ERROR));
    EXPECT_FALSE(FrameIsEnabled(buy));

    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_BUY);
    // The sound belongs to the successful answer, not to the click. The list holds one entry from
    // here to the end of the test, which also shows that failures play nothing.
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_BUY});
    EXPECT_TRUE(FrameIsEnabled(buy));
    // An answer with none out changes nothing.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_BUY);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_BUY, 10);
    EXPECT_EQ(s_sounds.size(), 1u);
    EXPECT_FALSE(FrameGetChild(page, VN_BUY_CHILD_ERROR));

    // A failure shows its text in error box 7, replacing an earlier one.
    Click(buy);
    ASSERT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_BUY, 10);
    const uint32_t box = FrameGetChild(page, VN_BUY_CHILD_ERROR);
    ASSERT_TRUE(box);
    EXPECT_EQ(ErrorText(box), std::wstring(TextEncodeId(1055)));
    EXPECT_TRUE(FrameIsEnabled(buy));
    // The earlier box is still open when the next purchase goes out, so the second failure has to
    // replace it. The ids are compared to show that it is a new frame and not the old one with new
    // text.
    Click(buy);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_BUY, 11);
    const uint32_t second = FrameGetChild(page, VN_BUY_CHILD_ERROR);
    ASSERT_TRUE(second);
    EXPECT_NE(second, box);
    EXPECT_EQ(ErrorText(second), std::wstring(TextEncodeId(1064)));
    EXPECT_EQ(s_sounds.size(), 1u);
    // Another NPC: the window goes with its error box.
    const auto failure = vhtest::CatchAssertion([&] {
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC_OTHER, 1, 1.0f, {VT_SWORD}).Get());
        FrameLayoutPass();
        IFrameContentUpdate(0);
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

TEST_F(VendorBuyTest, QuantityLimitFollowsGoldAndStacking) {
    const uint32_t page = OpenBuy();
    const struct {
        uint32_t gold, item, maximum;
        bool shown;
    } cases[] = {
        {95, VT_SHIELD, 9, true},      {1000, VT_SHIELD, 10, true}, {1000, VT_ARROWS, 100, true},
        {5, VT_SHIELD, 1, false},      {5, VT_FREE, 10, true},      {5, VT_FREE_STACK, 250, true},
        {100000, VT_ARROWS, 250, true},
    };
    for (const auto& c : cases) {
        // The gold is set before the item is chosen, so the limit is worked out from the new
        // amount. At 1000 gold both shield and arrows cost 10, giving 100 by division, but the
        // shield is cut to 10.
        Gold(c.gold);
        Choose(page, c.item);
        const uint32_t quantity = Quantity(page);
        EXPECT_EQ(Maximum(quantity), c.maximum) << c.gold << " / " << c.item;
        // With 5 gold the shield's limit is still 1, but one cannot be paid, so the quantity
        // control is hidden. The free items keep it with the same 5 gold.
        EXPECT_EQ(FrameIsShown(quantity), c.shown) << c.gold << " / " << c.item;
        EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 1u) << "a new item starts at 1";
    }
}

// The page has to follow the gold while an item stays chosen. The shield costs 10, so 95 gold cuts
// a quantity of 10 to 9, 5 gold leaves the minimum of 1 with the button off, and exactly 10 gold
// turns it on again.
TEST_F(VendorBuyTest, GoldChangesRefreshTheDetail) {
    const uint32_t page = OpenBuy();
    const uint32_t buy = FrameGetChild(page, VN_BUY_CHILD_BUY);
    Choose(page, VT_SHIELD);
    const uint32_t quantity = Quantity(page);
    Type(quantity, L"10");
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 10u);
    Gold(95);  // at most 9 now: the value follows, still affordable
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 9u);
    EXPECT_TRUE(FrameIsEnabled(buy));
    Gold(5);
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 1u);
    EXPECT_FALSE(FrameIsShown(quantity));
    EXPECT_FALSE(FrameIsEnabled(buy));
    Gold(10);
    EXPECT_TRUE(FrameIsEnabled(buy));
    // Clearing the selection disables the button and hides the detail.
    CtlFrameListClearSelection(FrameGetChild(page, VN_BUY_CHILD_LIST));
    EXPECT_FALSE(FrameIsEnabled(buy));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_BUY_CHILD_DETAIL)));
}

TEST_F(VendorBuyTest, ArrowsAndTypingStayInTheRange) {
    const uint32_t page = OpenBuy();
    Choose(page, VT_SWORD);  // 1,000 gold: at most 10
    const uint32_t quantity = Quantity(page);
    const uint32_t spinner = FrameGetChild(quantity, VN_QUANTITY_CHILD_SPINNER);
    // With a step of 5 and a limit of 10 the only values in range are 5 and 10, so a single arrow
    // click reaches either end.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_STEP, reinterpret_cast<void*>(uintptr_t{5}), nullptr);
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{5}), nullptr);
    const uint32_t buy = FrameGetChild(page, VN_BUY_CHILD_BUY);
    // Down at the step: no change, nothing told.
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_LINE_INC, nullptr, nullptr);
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 5u);
    // The scroll directions run against the number: a line decrement raises the quantity and a
    // line increment lowers it. The second decrement is already at the maximum and changes
    // nothing.
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_LINE_DEC, nullptr, nullptr);
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 10u);
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_LINE_DEC, nullptr, nullptr);
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 10u);
    // 4294967297 would be 1 if it wrapped. It saturates and is cut to 10, and the message then
    // carries 10 swords for 1000 gold.
    Type(quantity, L"4294967297");
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 10u);
    Click(buy);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 1000u);
    EXPECT_EQ(sent[0][44] & 0xFF, 10u);
}

// Server values: items the client does not know, prices out of range,
// factors that are not numbers, counts at the list's limit and results of
// any words reach no assertion and trade nothing.
TEST_F(VendorBuyTest, HostileOffersTradeNothing) {
    std::vector<uint32_t> many;
    // Every third id counts down from 0xFFFFFFFF and the rest lie in 7000 to 7049, so none is an
    // item made in the set-up and ids repeat in a long list. Id 0 and the item without a valid
    // price are added at the end.
    for (uint32_t i = 0; i < CHAR_ACCUM_LIST_MAX; ++i)
        many.push_back(i % 3 == 0 ? 0xFFFFFFFF - i : 7000 + i % 50);
    many.push_back(0);
    many.push_back(VT_PRICELESS);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Even the valid factor of 1.0 must lead to no trade, because the items chosen are either
    // unknown to the client or priced out of range.
    for (float factor : {1.0f, nan, -2.0f, 1e30f}) {
        SCOPED_TRACE(factor);
        const auto failure = vhtest::CatchAssertion([&] {
            GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_BUY, VT_NPC, 1, factor, many).Get());
            const uint32_t page = Page(Window(), 0);
            for (uint32_t item : {7001u, 0xFFFFFFFFu, VT_PRICELESS}) {
                Choose(page, item);
                Click(FrameGetChild(page, VN_BUY_CHILD_BUY));
            }
            // No request is out, so these answers have nothing to finish. They combine an unknown
            // service, a known service with an unknown error, and a message with no data at all.
            Result(CHAR_MSG_DIALOG_NOTICE, 0xFFFFFFFF, 0xFFFFFFFF);
            Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_BUY, 0xFFFFFFFF);
            Result(CHAR_MSG_DIALOG_CLOSE, 0xFFFFFFFF);
            FrameBroadcastMessage(CHAR_MSG_DIALOG_CLOSE, nullptr, nullptr);
            FrameLayoutPass();
            IFrameContentUpdate(0);
        });
        EXPECT_FALSE(failure) << failure->expression;
        EXPECT_TRUE(Sent().empty());
        // The button is the visible half of the rule: nothing was sent, and nothing can be sent
        // from the state the page was left in.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Page(Window(), 0), VN_BUY_CHILD_BUY)));
    }
    // A buy offer that names a count without a list.
    Offer bare(CHAR_TRANSACTION_BUY, VT_NPC, 1);
    // The count says 5 while the offer was built without items, so opening the page must not walk
    // a list that does not exist.
    bare.record.word[1] = 5;
    const auto failure = vhtest::CatchAssertion([&] { GmViewOpenVendor(m_view, bare.Get()); });
    EXPECT_FALSE(failure) << failure->expression;
}

// ---------------------------------------------------------------------------
// The sell page.

constexpr uint32_t VT_STACK = 601;       // 7 of them, value 20, in bag 0
constexpr uint32_t VT_PLAIN = 602;       // value 30 in bag 1
constexpr uint32_t VT_WORN = 603;        // equipped
constexpr uint32_t VT_SET_ITEM = 604;    // in an equipment set
constexpr uint32_t VT_FLAGGED = 605;     // data flag 0x10
constexpr uint32_t VT_FLAGGED_2 = 606;   // data flag 0x20000
constexpr uint32_t VT_WORTHLESS = 607;   // value 0

// The items cover the cases the sell page tells apart: a stack, a plain item, four that need a
// confirmation for different reasons, and one without value.
class VendorSellTest : public VendorWindowTest {
protected:
    void SetUp() override {
        VendorWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Item(VT_STACK, 0, 20, 0, 7);
        Item(VT_PLAIN, 0, 30);
        Item(VT_WORN, 5, 40);
        Item(VT_SET_ITEM, 0, 40);
        Item(VT_FLAGGED, 0, 40, 0x10);
        Item(VT_FLAGGED_2, 0, 40, 0x20000);
        Item(VT_WORTHLESS, 0, 0);
        // Each item is made first and then placed, and every bag and slot pair is used once.
        Place(VT_STACK, 0, 0);
        Place(VT_PLAIN, 1, 0);
        // The bag number ITEM_BAG_SLOTS, one past the ordinary bags, is where worn items lie. That
        // place is what makes this item a worn one.
        Place(VT_WORN, ITEM_BAG_SLOTS, 2);
        Place(VT_SET_ITEM, 1, 1);
        Place(VT_FLAGGED, 1, 2);
        Place(VT_FLAGGED_2, 1, 3);
        Place(VT_WORTHLESS, 1, 4);
        // The item itself lies in an ordinary bag, so its membership in the equipment set is the
        // only thing that sets it apart from a plain item.
        ASSERT_TRUE(ItemCliInventorySetEquipSet(VT_AGENT, 1, VT_SET_ITEM, 0));
    }
    uint32_t OpenSell() {
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_SELL, VT_NPC, 1).Get());
        return Page(Window(), 0);
    }
    // A click on the item's row in the inventory panel.
    static void Choose(uint32_t page, uint32_t item) {
        const uint32_t panel = FrameGetChild(page, VN_SELL_CHILD_INVENTORY);
        // The panel is asked first for a row it knows. If it returns 0, the row is looked up in
        // the equipment sublist, where the item id serves as the child code.
        uint32_t row = Query(panel, VN_INVENTORY_MSG_GET_ROW, item);
        if (!row) {
            const uint32_t list = CtlViewGetPage(FrameGetChild(panel, VN_INVENTORY_CHILD_LIST));
            row = FrameGetChild(FrameGetChild(list, VN_INVENTORY_SUBLIST_EQUIPMENT), item);
        }
        // A failure here leaves only this helper, not the test that called it. The item is
        // streamed so the log shows which choice went wrong.
        ASSERT_TRUE(row) << item;
        FrameNotifyParent(row, VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
    }
    static uint32_t Detail(uint32_t page) { return FrameGetChild(page, VN_SELL_CHILD_DETAIL); }
};

TEST_F(VendorSellTest, AStackStartsWholeAndSellsAsChosen) {
    const uint32_t page = OpenSell();
    const uint32_t sell = FrameGetChild(page, VN_SELL_CHILD_SELL);
    Choose(page, VT_STACK);
    EXPECT_EQ(Query(Detail(page), VN_ITEM_MSG_GET_ITEM), VT_STACK);
    const uint32_t quantity = FrameGetChild(Detail(page), VN_SELL_ROW_QUANTITY);
    // Selling starts with the whole stack, unlike buying, where a new item starts at 1.
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 7u);
    EXPECT_TRUE(FrameIsShown(quantity));
    EXPECT_TRUE(FrameIsEnabled(sell));
    // The whole stack goes as message 72.
    Click(sell);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The whole stack needs no quantity in the message. Seven at 20 make the 140 gold in word 20,
    // as the sell price is the plain value.
    EXPECT_EQ(sent[0][0], 72u);
    EXPECT_EQ(sent[0][1], CHAR_TRANSACTION_SELL);
    EXPECT_EQ(sent[0][2], 0u);
    EXPECT_EQ(sent[0][3], 1u);
    EXPECT_EQ(sent[0][4], VT_STACK);
    EXPECT_EQ(sent[0][20], 140u);  // gold received
    EXPECT_EQ(sent[0][21], 0u);
    EXPECT_FALSE(FrameIsEnabled(sell));
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_SELL);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_SELL});
    EXPECT_TRUE(FrameIsEnabled(sell));
    // Part of it: message 75 with the quantity.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    Click(sell);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // A partial sale has another layout: words 20 and 21 now hold the count of quantities and the
    // quantity itself, and the gold moves to word 25, 3 x 20 = 60.
    EXPECT_EQ(sent[0][0], 75u);
    EXPECT_EQ(sent[0][3], 1u);
    EXPECT_EQ(sent[0][4], VT_STACK);
    EXPECT_EQ(sent[0][20], 1u);
    EXPECT_EQ(sent[0][21] & 0xFF, 3u);
    EXPECT_EQ(sent[0][25], 60u);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_SELL, 3);
    EXPECT_TRUE(FrameGetChild(page, VN_SELL_CHILD_ERROR));
}

TEST_F(VendorSellTest, RiskyItemsAskFirst) {
    const uint32_t page = OpenSell();
    const uint32_t sell = FrameGetChild(page, VN_SELL_CHILD_SELL);
    // Worn, in an equipment set, or carrying either of the two data flags: each reason alone is
    // enough to ask.
    for (uint32_t item : {VT_WORN, VT_SET_ITEM, VT_FLAGGED, VT_FLAGGED_2}) {
        SCOPED_TRACE(item);
        Choose(page, item);
        ASSERT_EQ(Query(Detail(page), VN_ITEM_MSG_GET_ITEM), item);
        Click(sell);
        // The first click only opens the box. A request must not go out before the question is
        // answered.
        EXPECT_TRUE(Sent().empty());
        const uint32_t box = FrameGetChild(page, VN_SELL_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        const uint32_t view = FrameGetChild(box, DLG_MSG_CHILD_VIEW);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
        ASSERT_TRUE(coded.Count());
        // The question has to name the item about to be sold, so the expected text is built around
        // its name.
        EXPECT_EQ(std::wstring(coded.Ptr()),
                  std::wstring(TextEncode(36303, {{TEXT_PARAM_CODED1, ItemCliGetName(item, 255, 1)}})));
        // The other button sells nothing; only 11 sells.
        FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_4, nullptr, nullptr);
        EXPECT_TRUE(Sent().empty());
        FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, nullptr, nullptr);
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][4], item);
        // The answer ends the pending request. Without it the next click would send nothing and
        // open no box, and the check below would fail.
        Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_SELL);
        // Choosing another item closes an open box.
        Click(sell);
        ASSERT_TRUE(FrameGetChild(page, VN_SELL_CHILD_CONFIRM));
        // An open box must not survive a change of selection, or its confirmation could sell
        // something other than the item it names.
        Choose(page, VT_PLAIN);
        EXPECT_FALSE(FrameGetChild(page, VN_SELL_CHILD_CONFIRM));
    }
    // A plain item sells at once; a worthless one cannot be sold.
    Choose(page, VT_PLAIN);
    // The plain item is the counterpart to the loop: one click, one message, and no box between
    // them.
    Click(sell);
    EXPECT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_SELL);
    Choose(page, VT_WORTHLESS);
    EXPECT_FALSE(FrameIsEnabled(sell));
}

// Sales whose quantity or gold the request cannot carry send nothing; the
// whole of a large stack goes as message 72.
TEST_F(VendorSellTest, SalesThatDoNotFitSendNothing) {
    // Two stacks for two different limits: 300 of value 10 exceed the one-byte quantity of a
    // partial sale, and 60000 at the highest price exceed 32 bits of gold. They are placed before
    // the page is opened.
    Item(608, 0, 10, 0, 300);
    Item(609, 0, VN_PRICE_MAX, 0, 60000);
    Place(608, 2, 0);
    Place(609, 2, 1);
    const uint32_t page = OpenSell();
    const uint32_t sell = FrameGetChild(page, VN_SELL_CHILD_SELL);
    const uint32_t quantity = FrameGetChild(Detail(page), VN_SELL_ROW_QUANTITY);
    Choose(page, 608);
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 300u);
    // 260 is more than 255 but less than the whole 300, so neither message can carry it. Cut to a
    // byte it would be 4, and the wrong number would be sold.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{260}), nullptr);
    Click(sell);
    EXPECT_TRUE(Sent().empty()) << "260 of 300 does not fit a byte";
    // No request went out, so there is no answer to wait for and the button has to stay usable.
    EXPECT_TRUE(FrameIsEnabled(sell));
    // 255 is the largest quantity a partial sale can carry, at 255 x 10 = 2550 gold.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{255}), nullptr);
    Click(sell);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 75u);
    EXPECT_EQ(sent[0][21] & 0xFF, 255u);
    EXPECT_EQ(sent[0][25], 2550u);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_SELL);
    // The byte limit does not apply to the whole stack, because message 72 has no quantity. All
    // 300 go for 3000 gold.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{300}), nullptr);
    Click(sell);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 72u);
    EXPECT_EQ(sent[0][20], 3000u);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_SELL);
    // 60,000 at 4,194,303 passes 32 bits of gold.
    Choose(page, 609);
    // The quantity starts at the whole stack, so the total would be 251,658,180,000 gold, far
    // above 4,294,967,295. The sale is dropped; a wrapped total would ask for the wrong amount.
    Click(sell);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
