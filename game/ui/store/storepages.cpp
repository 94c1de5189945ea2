// The store frame's child table and the plan of each page state.
#include "game/ui/store/storepages.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/store/storemsg.h"

namespace {

// Decides what the store frame should do, from constant tables and the arguments alone, and leaves
// the doing to the caller. A change of state looks up each child's state mask, built by
// StoreStates, to plan whether it is shown, focused and enabled. A cart or page change gets a
// checkout plan, whose next link in turn decides whether children that need one are enabled. A
// server reply passes through the readers of storemsg and comes back as an action with the account
// mode to keep.
constexpr uint32_t StoreStates(std::initializer_list<uint32_t> states) {
    uint32_t mask = 0;
    // Each state sets its own bit, so {4, 5} gives 0x30. States must be below 32 to fit the mask.
    for (uint32_t s : states)
        mask |= 1u << s;
    return mask;
}

// Every bit but bit 8, the start page's state.
constexpr uint32_t STORE_STATES_BUT_START_PAGE = 0xFFFFFEFF;

}  // namespace

// A row's position is its child code, since StoreChildPlanFor indexes by code. Rows and the
// STORE_CHILD_ values must therefore change together.
const StoreChildRow s_storeChildren[STORE_CHILD_COUNT] = {
    {L"BtnCancel", StoreStates({4, 5}), 1, false, false, false},
    {L"BtnNext", StoreStates({3, 4}), 1, false, true, false},
    {L"BtnPrev", StoreStates({0, 2, 3, 6}), 1, false, false, false},
    {L"BtnShopPrev", StoreStates({9, 10}), 1, false, false, false},
    {L"Categories", StoreStates({7, 9, 10}), 2, false, false, false},
    {L"Checkout", StoreStates({0}), 0, true, false, true},
    {L"CheckoutNext", StoreStates({0}), 0, false, true, false},
    {L"Confirm", StoreStates({1}), 0, true, false, true},
    {L"CreateLogin", StoreStates({2}), 0, true, false, true},
    {L"CreateNew", StoreStates({3}), 0, true, false, true},
    {L"NewNext", StoreStates({2}), 0, false, true, false},
    {L"LinkExisting", StoreStates({4, 5}), -1, true, false, true},
    {L"LoginNext", StoreStates({5}), 1, false, true, false},
    {L"Logo", STORE_STATES_BUT_START_PAGE, 5, false, false, false},
    {L"PhonePayment", StoreStates({6}), 1, true, false, false},
    {L"Promo", StoreStates({7}), 2, true, false, false},
    {L"NavBar", StoreStates({7, 8, 9, 10}), 4, false, false, false},
    {L"StartPage", StoreStates({8}), 1, true, false, false},
    {L"Store", StoreStates({9, 10}), 0, false, false, false},
    {L"TopBar", StoreStates({7, 8, 9, 10}), -1, false, false, false},
    {L"Warning", StoreStates({0, 6, 9, 10}), 0, false, false, false},
};

const wchar_t* StoreStateForm(uint32_t state) {
    ASSERT(state < STORE_STATE_COUNT);
    static const wchar_t* const s_storeStateForms[STORE_STATE_COUNT] = {
        L"Store-Checkout", nullptr,      L"Store-CreateNew", L"Store-CreateNew", L"Store-Link", L"Store-Link",
        L"Store-PhonePay", nullptr,      nullptr,            nullptr,            nullptr,
    };
    return s_storeStateForms[state];
}

StoreChildPlan StoreChildPlanFor(uint32_t state, uint32_t next, uint32_t code) {
    ASSERT(state < STORE_STATE_COUNT);
    ASSERT(code < STORE_CHILD_COUNT);
    const StoreChildRow& row = s_storeChildren[code];
    // The shift binds before the &, so this tests bit `state`: LoginNext's mask 0x20 gives 1 in
    // state 5 and 0 in state 4.
    if (!(row.states >> state & 1))
        return {false, false, false};
    // A child that needs a next link is still shown without one, only disabled.
    return {true, row.focus, !row.needsNext || next != STORE_NO_NEXT};
}

bool StoreStateShowsAccount(uint32_t state) {
    return state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN;
}

StoreCheckoutPlan StoreCheckoutPlanFor(uint32_t state, bool cartEmpty, bool cartHasZeroCount,
                                       uint32_t accountMode) {
    ASSERT(state < STORE_STATE_COUNT);
    // These values ask for nothing; -1 and STORE_NO_NEXT mean leave alone, so each branch sets
    // only what it changes.
    StoreCheckoutPlan plan = {false, false, false, -1, STORE_NO_NEXT, false};
    // Relies on the numbering: a state added after the start page counts as shopping too.
    const bool shopping = state >= STORE_STATE_START_PAGE;  // the start and category pages
    if (cartEmpty || cartHasZeroCount) {
        if (state == STORE_STATE_CHECKOUT) {
            // Only an empty cart leaves the checkout page; an entry with count 0 keeps it open,
            // refreshed but with no next link.
            plan.goBack = cartEmpty;
            plan.refreshCheckout = true;
        }
        if (state == STORE_STATE_CHECKOUT || shopping) {
            plan.clearNext = true;
            plan.navBarCheckout = 0;
        }
        return plan;
    }
    if (state == STORE_STATE_CHECKOUT) {
        plan.refreshCheckout = true;
    } else if (shopping) {
        plan.navBarCheckout = 1;
        // The next link names the state that checkout leads to.
        if (accountMode == 2) {
            // Only a linked account goes straight to checkout. Modes 0 and 1 pass through the link
            // page, with the login reset first.
            plan.setNext = STORE_STATE_CHECKOUT;
        } else {
            plan.resetLogin = true;
            plan.setNext = STORE_STATE_LINK;
        }
    }
    return plan;
}

StoreReplyPlan StoreReplyPlanFor(uint32_t eventCode, const void* data, uint32_t bytes, uint32_t accountMode) {
    switch (eventCode) {
    case GC_RESULT_STORE_VALUE: {
        // Starts as a value that matches no case below, so a reply too short to hold a result ends
        // as the account error.
        uint32_t result = 0xFFFFFFFF;
        if (data && bytes >= sizeof(result))
            memcpy(&result, data, sizeof(result));
        else
            LogMsgA(LOG_WARNING, "Store reply %u refused: %u bytes", eventCode, data ? bytes : 0u);
        // Mode 1 stays 1 while login or creation is under way; any other mode becomes 2.
        if (result == 0)
            return {STORE_REPLY_GET_DATA, accountMode == 1 ? 1u : 2u};
        if (result == STORE_RESULT_OPEN_REFUSED)
            return {STORE_REPLY_ERROR_OPEN, accountMode};
        // Not treated as a failure: the store data is still requested, but the mode drops to 0.
        if (result == STORE_RESULT_NO_ACCOUNT)
            return {STORE_REPLY_GET_DATA_UNLINKED, 0};
        return {STORE_REPLY_ERROR_ACCOUNT, accountMode};
    }
    case GC_RESULT_STORE_CATALOGUE: {
        // Kept on the heap because the record takes at least 6672 bytes. It serves only the check
        // and is freed on return; the plan carries none of its values.
        auto msg = std::make_unique<StoreDataMsg>();
        if (!StoreDataRead(data, bytes, msg.get()) || msg->result != 0)
            return {STORE_REPLY_ERROR_DATA, accountMode};
        return {STORE_REPLY_STORE_DATA, accountMode};
    }
    case GC_RESULT_STORE_CARD:
    case GC_RESULT_STORE_PHONE: {
        StorePurchaseMsg msg;
        // The order matters: msg is uninitialised until the reader accepts the reply, so its
        // result may be read only after that.
        if (!StorePurchaseRead(data, bytes, &msg) || msg.result != 0)
            return {STORE_REPLY_ERROR_PURCHASE, accountMode};
        return {STORE_REPLY_PURCHASED, accountMode};
    }
    default:
        return {STORE_REPLY_IGNORE, accountMode};
    }
}
