/*
 * Checks the store's page tables and its planning functions, which turn plain values into
 * decisions without any frame being built. The first two tests walk the child table in code order
 * and compare its plans, layers and page-frame flags with hand-written expectations. The next
 * feeds cart conditions and account modes to the checkout planner. The last builds byte replies
 * with a small helper and checks which action and account mode come out. The tests share no
 * changing state, so they may run in any order.
 */
#include "game/ui/store/storepages.h"

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

using Names = std::set<std::wstring>;

// Every state: the children it shows, those that take the focus, and those
// that are enabled only while the state has a next link, with its form.
TEST(StorePagesTest, EveryState) {
    const struct {
        uint32_t state;
        Names shown;
        Names focus;
        Names needNext;
        const wchar_t* form;
    } states[] = {
        {0, {L"BtnPrev", L"Checkout", L"CheckoutNext", L"Logo", L"Warning"}, {L"Checkout"}, {L"CheckoutNext"},
         L"Store-Checkout"},
        {1, {L"Confirm", L"Logo"}, {L"Confirm"}, {}, nullptr},
        {2, {L"BtnPrev", L"CreateLogin", L"NewNext", L"Logo"}, {L"CreateLogin"}, {L"NewNext"}, L"Store-CreateNew"},
        {3, {L"BtnNext", L"BtnPrev", L"CreateNew", L"Logo"}, {L"CreateNew"}, {L"BtnNext"}, L"Store-CreateNew"},
        {4, {L"BtnCancel", L"BtnNext", L"LinkExisting", L"Logo"}, {L"LinkExisting"}, {L"BtnNext"}, L"Store-Link"},
        {5, {L"BtnCancel", L"LinkExisting", L"LoginNext", L"Logo"}, {L"LinkExisting"}, {L"LoginNext"},
         L"Store-Link"},
        {6, {L"BtnPrev", L"PhonePayment", L"Logo", L"Warning"}, {L"PhonePayment"}, {}, L"Store-PhonePay"},
        {7, {L"Categories", L"Logo", L"Promo", L"NavBar", L"TopBar"}, {L"Promo"}, {}, nullptr},
        {8, {L"NavBar", L"StartPage", L"TopBar"}, {L"StartPage"}, {}, nullptr},
        {9, {L"BtnShopPrev", L"Categories", L"Logo", L"NavBar", L"Store", L"TopBar", L"Warning"}, {}, {}, nullptr},
        {10, {L"BtnShopPrev", L"Categories", L"Logo", L"NavBar", L"Store", L"TopBar", L"Warning"}, {}, {}, nullptr},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        // Zero is tried on purpose: it is a real link value, so only STORE_NO_NEXT may disable the
        // children in needNext. Code that tested next for truth would fail on the third pass.
        for (uint32_t next : {STORE_NO_NEXT, (uint32_t)STORE_NEXT_READY, 0u}) {
            Names shown, focus, enabled;
            for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code) {
                const StoreChildPlan plan = StoreChildPlanFor(s.state, next, code);
                const std::wstring name = s_storeChildren[code].name;
                if (plan.shown)
                    shown.insert(name);
                if (plan.focus)
                    focus.insert(name);
                if (plan.enabled)
                    enabled.insert(name);
                // Hidden children are faded out and disabled, never focused.
                if (!plan.shown) {
                    EXPECT_FALSE(plan.focus || plan.enabled) << name;
                }
            }
            EXPECT_EQ(shown, s.shown);
            EXPECT_EQ(focus, s.focus);
            // Enabled is derived from shown. In state 0 without a next link, CheckoutNext drops
            // out and BtnPrev, Checkout, Logo and Warning stay enabled.
            Names wantEnabled = s.shown;
            if (next == STORE_NO_NEXT)
                for (const auto& n : s.needNext)
                    wantEnabled.erase(n);
            EXPECT_EQ(enabled, wantEnabled) << next;
        }
        const wchar_t* form = StoreStateForm(s.state);
        // A null form becomes an empty string on both sides, so states without a form can be
        // compared without constructing a string from null.
        EXPECT_EQ(form ? std::wstring(form) : L"", s.form ? std::wstring(s.form) : L"");
        EXPECT_EQ(StoreStateShowsAccount(s.state), s.state == 4 || s.state == 5);
    }
    // Both arguments are tried at the first value past their range, where the plan function must
    // assert rather than index its tables.
    EXPECT_ASSERTS(StoreChildPlanFor(STORE_STATE_COUNT, 0, 0), "state < STORE_STATE_COUNT");
    EXPECT_ASSERTS(StoreChildPlanFor(0, 0, STORE_CHILD_COUNT), "code < STORE_CHILD_COUNT");
}

// Layers and page frames of the children, in child-code order.
TEST(StorePagesTest, LayersAndPageFrames) {
    // The position in this list is the child code, so inserting a child means inserting its layer
    // at the same place. The list has 21 values: a larger STORE_CHILD_COUNT would silently expect
    // layer 0 for the added codes.
    const int32_t layers[STORE_CHILD_COUNT] = {1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, -1, 1, 5, 1, 2, 4, 1, 0, -1, 0};
    const Names pageFrames = {L"Checkout", L"Confirm", L"CreateLogin", L"CreateNew", L"LinkExisting"};
    for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code) {
        EXPECT_EQ(s_storeChildren[code].layer, layers[code]) << code;
        // The check runs both ways: a child missing from pageFrames must have the flag off.
        EXPECT_EQ(s_storeChildren[code].pageFrame, pageFrames.count(s_storeChildren[code].name) == 1) << code;
    }
}

}  // namespace

namespace {

// The checkout follows the cart: blocked by an empty cart or an entry of
// count 0 in states 0 and 8-10; otherwise the shopping pages' next link
// names where checkout leads (4 without a linked store account).
TEST(StorePagesTest, CheckoutPlan) {
    // N is the navBarCheckout value expected when the plan has nothing to say about the button, as
    // against 0 when checkout is blocked and 1 when it is open.
    const int32_t N = -1;
    const uint32_t X = STORE_NO_NEXT;
    const struct {
        uint32_t state;
        bool empty, zero;
        uint32_t mode;
        // Only the empty cart in state 0 goes back; an entry of count 0 there still refreshes and
        // clears the link but stays on the page. State 8 with an empty cart clears the link
        // without either.
        bool goBack, refresh, clearNext;
        int32_t navBar;
        uint32_t setNext;
        // Expected together with a next link of 4, which modes 0 and 1 both give; mode 2 leads to
        // 0 and leaves the login alone.
        bool resetLogin;
    } cases[] = {
        {0, true, false, 2, true, true, true, 0, X, false},
        {0, false, true, 2, false, true, true, 0, X, false},
        {0, false, false, 2, false, true, false, N, X, false},
        {8, true, false, 2, false, false, true, 0, X, false},
        {9, false, true, 0, false, false, true, 0, X, false},
        {10, false, false, 2, false, false, false, 1, 0, false},
        {8, false, false, 0, false, false, false, 1, 4, true},
        {9, false, false, 1, false, false, false, 1, 4, true},
        {4, true, false, 0, false, false, false, N, X, false},
        {7, true, false, 2, false, false, false, N, X, false},
        {7, false, false, 2, false, false, false, N, X, false},
        {1, false, false, 2, false, false, false, N, X, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.empty << c.zero << " " << c.mode);
        const StoreCheckoutPlan p = StoreCheckoutPlanFor(c.state, c.empty, c.zero, c.mode);
        EXPECT_EQ(p.goBack, c.goBack);
        EXPECT_EQ(p.refreshCheckout, c.refresh);
        EXPECT_EQ(p.clearNext, c.clearNext);
        EXPECT_EQ(p.navBarCheckout, c.navBar);
        EXPECT_EQ(p.setNext, c.setNext);
        EXPECT_EQ(p.resetLogin, c.resetLogin);
    }
}

}  // namespace

namespace {

// Builds a reply of the given size with the words at its start and zeros after them. The words
// must fit, four bytes each: {0, 3, 3, 78} fills the first 16 bytes, while a 2-byte reply takes no
// words.
std::vector<uint8_t> StorePagesReply(uint32_t bytes, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out(bytes, 0);
    uint32_t at = 0;
    for (uint32_t w : words) {
        memcpy(out.data() + at, &w, 4);
        at += 4;
    }
    return out;
}

// The replies of the auth server: the opening results, store data and
// purchases, including hostile records, which become the failed reply of
// their kind with the account mode unchanged.
TEST(StorePagesTest, ReplyPlans) {
    const uint32_t DATA = GC_CATALOGUE_RESULT_BYTES;
    // Several rows sit on a limit. In the catalogue reply a second word of 3 and a fourth of 78
    // pass, while 4 and 79 fail. In a purchase reply the third word may be 3 but not 9, and a
    // nonzero first word fails whatever follows.
    const struct {
        const char* name;
        uint32_t code;
        std::vector<uint8_t> reply;
        // Only the opening reply changes the mode in these rows: success lifts 0 to 2 but keeps 1,
        // and result 176 drops 2 to 0.
        uint32_t modeBefore;
        StoreReplyAction action;
        uint32_t modeAfter;
    } cases[] = {
        {"opened", GC_RESULT_STORE_VALUE, StorePagesReply(8, {0}), 0, STORE_REPLY_GET_DATA, 2},
        {"logged in", GC_RESULT_STORE_VALUE, StorePagesReply(8, {0}), 1, STORE_REPLY_GET_DATA, 1},
        {"no account", GC_RESULT_STORE_VALUE, StorePagesReply(8, {176}), 2, STORE_REPLY_GET_DATA_UNLINKED, 0},
        {"refused", GC_RESULT_STORE_VALUE, StorePagesReply(8, {11}), 0, STORE_REPLY_ERROR_OPEN, 0},
        {"failed", GC_RESULT_STORE_VALUE, StorePagesReply(8, {7}), 1, STORE_REPLY_ERROR_ACCOUNT, 1},
        {"short", GC_RESULT_STORE_VALUE, StorePagesReply(2, {}), 0, STORE_REPLY_ERROR_ACCOUNT, 0},
        {"data", GC_RESULT_STORE_CATALOGUE, StorePagesReply(DATA, {0, 3, 3, 78}), 2, STORE_REPLY_STORE_DATA, 2},
        {"data failed", GC_RESULT_STORE_CATALOGUE, StorePagesReply(DATA, {5}), 2, STORE_REPLY_ERROR_DATA, 2},
        {"currency 4", GC_RESULT_STORE_CATALOGUE, StorePagesReply(DATA, {0, 4, 0, 1}), 2, STORE_REPLY_ERROR_DATA, 2},
        {"79 items", GC_RESULT_STORE_CATALOGUE, StorePagesReply(DATA, {0, 0, 0, 79}), 1, STORE_REPLY_ERROR_DATA, 1},
        {"data cut", GC_RESULT_STORE_CATALOGUE, StorePagesReply(100, {0}), 2, STORE_REPLY_ERROR_DATA, 2},
        {"bought", GC_RESULT_STORE_CARD, StorePagesReply(36, {0, 0, 1}), 2, STORE_REPLY_PURCHASED, 2},
        {"bought by phone", GC_RESULT_STORE_PHONE, StorePagesReply(36, {0, 0, 3}), 2, STORE_REPLY_PURCHASED, 2},
        {"currency 9", GC_RESULT_STORE_CARD, StorePagesReply(36, {0, 0, 9}), 2, STORE_REPLY_ERROR_PURCHASE, 2},
        {"declined", GC_RESULT_STORE_CARD, StorePagesReply(36, {12, 0, 9}), 2, STORE_REPLY_ERROR_PURCHASE, 2},
        {"other", GC_RESULT_STORE_CART, StorePagesReply(168, {0}), 2, STORE_REPLY_IGNORE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreReplyPlan plan =
            StoreReplyPlanFor(c.code, c.reply.data(), (uint32_t)c.reply.size(), c.modeBefore);
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.accountMode, c.modeAfter);
    }
    // A null pointer must fail even when the stated size is right, so the size check alone is not
    // enough.
    EXPECT_EQ(StoreReplyPlanFor(GC_RESULT_STORE_CATALOGUE, nullptr, DATA, 2).action, STORE_REPLY_ERROR_DATA);
}

}  // namespace
