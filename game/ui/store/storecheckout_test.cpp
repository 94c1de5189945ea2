// The checkout page in the root frame over a cart of the test's, with the
// subtotal request caught: the request's lines, the payment options of the
// reply, the completeness flags and their notifications, the retry of
// result 34, failed and hostile replies, the record a submission fills
// (cut streets, state codes, start dates), the expiry after 600 s, the card
// fields emptied after a purchase, and the country kept over a language
// change.
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storeforms.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

struct StoreCheckoutRequest {
    std::vector<uint32_t> ids, counts;
};
std::vector<StoreCheckoutRequest> s_checkoutRequests;
std::vector<std::pair<uint32_t, uintptr_t>> s_checkoutNotices;  // {notification, param}

int StoreCheckoutHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId >= FRAME_NOTIFY_EX && n->childCode == STORE_CHILD_CHECKOUT)
            s_checkoutNotices.push_back({n->notifyId, (uintptr_t)n->param});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class StoreCheckoutTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_checkoutRequests.clear();
        s_checkoutNotices.clear();
        IStoreCheckoutSetRequestHook([](uint32_t count, const uint32_t* ids, const uint32_t* counts) {
            s_checkoutRequests.push_back({std::vector<uint32_t>(ids, ids + count),
                                          std::vector<uint32_t>(counts, counts + count)});
        });
        m_cart = std::make_unique<StoreCart>();
        m_world = storetest::StartPageWorld(m_root, 93, m_cart.get());
        m_host = FrameCreate(m_world, 0, 94, StoreCheckoutHostProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (m_page)
            FrameDestroy(m_page);
        FrameDestroy(m_host);
        storetest::StopPageWorld(m_world);
        IStoreCheckoutSetRequestHook(nullptr);
        UiRootFrameTest::TearDown();
    }
    void Open() {
        m_page = FrameCreate(m_host, 0, STORE_CHILD_CHECKOUT, StoreCheckoutPageProc, nullptr, L"Checkout");
        FrameSetRect(m_page, {0, 0}, {900, 600});
        m_card = FrameGetChild(m_page, STORE_CHECKOUT_CHILD_CARD);
        m_billing = FrameGetChild(m_page, STORE_CHECKOUT_CHILD_BILLING);
    }
    uint32_t Flags() {
        uint32_t flags = 0xFFFFFFFF;
        FrameSendMessage(m_page, STORE_CHECKOUT_MSG_GET_FLAGS, nullptr, &flags);
        return flags;
    }
    static StoreSubtotalReply Reply(std::vector<std::pair<uint32_t, uint32_t>> options, uint32_t result = 0) {
        StoreSubtotalReply reply = {};
        reply.result = result;
        reply.currency = 1;
        reply.amounts[0] = 10.5f;
        reply.amounts[4] = 10.5f;
        reply.optionCount = (uint32_t)options.size();
        for (size_t i = 0; i < options.size(); ++i) {
            reply.cardTypes[i] = options[i].first;
            reply.values[i] = options[i].second;
        }
        return reply;
    }
    static void Event(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgEventMessage message = {code, 0, bytes, data};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    static void Subtotal(const StoreSubtotalReply& reply) {
        Event(GC_RESULT_STORE_CART, &reply, sizeof(reply));
    }
    uint32_t CardEdit(uint32_t code) const { return FrameGetChild(FrameGetChild(m_card, code), 0); }
    uint32_t BillingEdit(uint32_t code) const { return FrameGetChild(FrameGetChild(m_billing, code), 0); }
    // Typed into a field, one character message at a time.
    static void Type(uint32_t edit, const std::wstring& text) {
        FrameSetFocus(edit);
        for (wchar_t c : text) {
            FrameMsgKey key = {(uint32_t)c, 0, 0};
            IFrameSend(FrameFromId(edit), FRAME_MSG_CHAR, &key, nullptr);
        }
    }
    static std::wstring Text(uint32_t edit) {
        wchar_t text[300] = {};
        CtlEditGetText(edit, text, 300);
        return text;
    }
    // The player picks the list's entry of a value.
    static void Choose(uint32_t list, uint32_t value) {
        const uint32_t index = StoreFindListValue(list, value);
        ASSERT_NE(index, 0xFFFFFFFFu);
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, (void*)(uintptr_t)index, nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void*)(uintptr_t)index, nullptr);
    }
    // A French address and a type-1 card.
    void FillForms() {
        Subtotal(Reply({{1, STORE_OPTION_NO_VALUE}}));
        Type(CardEdit(STORE_CARD_CHILD_HOLDER), L"Ada Card");
        Type(CardEdit(STORE_CARD_CHILD_NUMBER), L"4111111111111111");
        Type(CardEdit(STORE_CARD_CHILD_CODE), L"739");
        Type(BillingEdit(STORE_BILLING_CHILD_STREET), L"1 Rue Haute");
        Type(BillingEdit(STORE_BILLING_CHILD_CITY), L"Lyon");
        Type(BillingEdit(STORE_BILLING_CHILD_POSTAL), L"69001");
        Choose(FrameGetChild(m_billing, STORE_BILLING_CHILD_COUNTRIES), StoreCodeValue(L"FR"));
    }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_world = 0, m_host = 0, m_page = 0, m_card = 0, m_billing = 0;
};

// The first request goes out at once with the server ids of the lines; a
// line of count 0 is left out and keeps the page short of complete.
TEST_F(StoreCheckoutTest, SubtotalRequestCarriesTheLines) {
    StoreCartAdd(m_cart.get(), 19);
    StoreCartAdd(m_cart.get(), 33);
    Open();
    EXPECT_TRUE(s_checkoutRequests.empty());
    IFrameRunTimers(0);
    ASSERT_EQ(s_checkoutRequests.size(), 1u);
    EXPECT_EQ(s_checkoutRequests[0].ids,
              (std::vector<uint32_t>{StoreGetServerProductId(19), StoreGetServerProductId(33)}));
    EXPECT_EQ(s_checkoutRequests[0].counts, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(Flags(), (uint32_t)STORE_CHECKOUT_FLAG_COUNTS);
    // A count of 0: left out, the counts flag cleared.
    StoreCartSetCount(m_cart.get(), 33, 0);
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_CART, nullptr, nullptr);
    IFrameRunTimers(1.0f);
    ASSERT_EQ(s_checkoutRequests.size(), 2u);
    EXPECT_EQ(s_checkoutRequests[1].ids, (std::vector<uint32_t>{StoreGetServerProductId(19)}));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_COUNTS, 0u);
}

// An empty cart sends nothing; the subtotal flag stays clear.
TEST_F(StoreCheckoutTest, EmptyCartSendsNothing) {
    Open();
    IFrameRunTimers(0);
    EXPECT_TRUE(s_checkoutRequests.empty());
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL, 0u);
}

// Types 3 and 5 are left out, each entry refers to its own option, and the
// option with a value is preselected (the last of them).
TEST_F(StoreCheckoutTest, PaymentOptions) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    const uint32_t options = FrameGetChild(m_card, STORE_CARD_CHILD_OPTIONS);
    EXPECT_FALSE(FrameIsEnabled(options));
    Subtotal(Reply({{1, STORE_OPTION_NO_VALUE}, {3, 5}, {8, 42}, {5, STORE_OPTION_NO_VALUE}, {12, 7},
                    {4, STORE_OPTION_NO_VALUE}}));
    EXPECT_TRUE(FrameIsEnabled(options));
    ASSERT_EQ(CtlDropListGetCount(options), 4u);
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < 4; ++i) {
        FrameSendMessage(options, CTL_DROPLIST_MSG_SET_SELECTION, (void*)(uintptr_t)i, nullptr);
        uint32_t option[2] = {};
        ASSERT_EQ(FrameSendMessage(m_card, STORE_CARD_MSG_GET_OPTION, nullptr, option), 1);
        types.push_back(option[0]);
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{1, 8, 12, 4}));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL, (uint32_t)STORE_CHECKOUT_FLAG_SUBTOTAL);
    // A second reply leaves a filled list alone.
    Subtotal(Reply({{2, STORE_OPTION_NO_VALUE}}));
    EXPECT_EQ(CtlDropListGetCount(options), 4u);
}

TEST_F(StoreCheckoutTest, ValuedOptionPreselectedWithItsFields) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    Subtotal(Reply({{1, STORE_OPTION_NO_VALUE}, {8, 42}, {9, STORE_OPTION_NO_VALUE}}));
    uint32_t option[2] = {};
    ASSERT_EQ(FrameSendMessage(m_card, STORE_CARD_MSG_GET_OPTION, nullptr, option), 1);
    EXPECT_EQ(option[0], 8u);
    EXPECT_EQ(option[1], 42u);
    // Type 8 shows its start date, issue number, box and picture; the focus
    // is on the card number.
    for (uint32_t code : {STORE_CARD_CHILD_ISSUE, STORE_CARD_CHILD_START_MONTH, STORE_CARD_CHILD_NO_START,
                          STORE_CARD_CHILD_TYPE_PICTURE, STORE_CARD_CHILD_EXPIRY_MONTH})
        EXPECT_TRUE(FrameIsShown(FrameGetChild(m_card, code))) << code;
    for (uint32_t code : {STORE_CARD_CHILD_EXTRA1, STORE_CARD_CHILD_EXTRA3})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(m_card, code))) << code;
    EXPECT_EQ(FrameGetFocus(), CardEdit(STORE_CARD_CHILD_NUMBER));
}

// Result 34 clears the subtotal flag and asks again one second later; any
// other failure shows error dialog 6, whose retry asks again.
TEST_F(StoreCheckoutTest, TryAgainAndFailure) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    Subtotal(Reply({{1, STORE_OPTION_NO_VALUE}}));
    EXPECT_NE(Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL, 0u);
    Subtotal(Reply({}, STORE_SUBTOTAL_TRY_AGAIN));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL, 0u);
    IFrameRunTimers(0.9f);
    EXPECT_EQ(s_checkoutRequests.size(), 1u);
    IFrameRunTimers(0.2f);
    EXPECT_EQ(s_checkoutRequests.size(), 2u);
    EXPECT_EQ(FrameGetChild(m_page, STORE_CHECKOUT_CHILD_ERROR), 0u);
    Subtotal(Reply({}, 5));
    const uint32_t error = FrameGetChild(m_page, STORE_CHECKOUT_CHILD_ERROR);
    ASSERT_NE(error, 0u);
    FrameNotifyParent(error, 7, nullptr, nullptr);
    EXPECT_EQ(s_checkoutRequests.size(), 3u);
}

// Values out of range never reach a table: the reply fails with a log line
// and the list stays as it was.
TEST_F(StoreCheckoutTest, HostileReplies) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    const uint32_t options = FrameGetChild(m_card, STORE_CARD_CHILD_OPTIONS);
    struct Case {
        const char* name;
        StoreSubtotalReply reply;
    };
    StoreSubtotalReply currency = Reply({{1, STORE_OPTION_NO_VALUE}});
    currency.currency = 4;
    StoreSubtotalReply many = Reply({{1, STORE_OPTION_NO_VALUE}});
    many.optionCount = 14;
    const Case cases[] = {
        {"currency 4", currency},
        {"14 options", many},
        {"card type 0", Reply({{1, STORE_OPTION_NO_VALUE}, {0, STORE_OPTION_NO_VALUE}})},
        {"card type 14", Reply({{14, STORE_OPTION_NO_VALUE}})},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        Subtotal(c.reply);
        EXPECT_NE(FrameGetChild(m_page, STORE_CHECKOUT_CHILD_ERROR), 0u) << c.name;
        EXPECT_EQ(log.Count(LOG_WARNING, L"Store subtotal reply refused"), 1u) << c.name;
        EXPECT_EQ(CtlDropListGetCount(options), 0u) << c.name;
        EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL, 0u) << c.name;
    }
    // A short reply too.
    vhtest::LogCapture log;
    const uint8_t shortReply[40] = {};
    Event(GC_RESULT_STORE_CART, shortReply, sizeof(shortReply));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Store subtotal reply refused"), 1u);
}

// The flags reach 15 and the store frame hears 1; a change that leaves them
// short is 0.
TEST_F(StoreCheckoutTest, CompletenessNotifications) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    FillForms();
    EXPECT_EQ(Flags(), (uint32_t)STORE_CHECKOUT_COMPLETE);
    ASSERT_FALSE(s_checkoutNotices.empty());
    EXPECT_EQ(s_checkoutNotices.back(), (std::pair<uint32_t, uintptr_t>{STORE_CHECKOUT_NOTIFY_COMPLETE, 1}));
    CtlEditSetText(CardEdit(STORE_CARD_CHILD_CODE), L"73");
    FrameNotifyParent(CardEdit(STORE_CARD_CHILD_CODE), CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    EXPECT_EQ(s_checkoutNotices.back(), (std::pair<uint32_t, uintptr_t>{STORE_CHECKOUT_NOTIFY_COMPLETE, 0}));
    EXPECT_EQ(Flags(), 15u & ~(uint32_t)STORE_CHECKOUT_FLAG_CARD);
}

// The record of a submission: the cart's lines, the card, the address; a
// country other than "US" sends "Ot"; the street lines keep only what fits.
TEST_F(StoreCheckoutTest, RecordOfASubmission) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    FillForms();
    // Forty characters typed into each street line: the edits take 31.
    const uint32_t street = BillingEdit(STORE_BILLING_CHILD_STREET);
    const uint32_t street2 = BillingEdit(STORE_BILLING_CHILD_STREET2);
    CtlEditSetText(street, L"");
    Type(street, std::wstring(40, L'a'));
    Type(street2, std::wstring(40, L'b'));
    EXPECT_EQ(Text(street), std::wstring(STORE_STREET_LINE_CHARS, L'a'));
    EXPECT_EQ(Text(street2), std::wstring(STORE_STREET_LINE_CHARS, L'b'));
    auto record = std::make_unique<StoreCheckoutRecord>();
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_FILL, nullptr, record.get());
    EXPECT_EQ(record->lineCount, 1u);
    EXPECT_EQ(record->productIds[0], StoreGetServerProductId(19));
    EXPECT_EQ(record->counts[0], 1u);
    EXPECT_EQ(record->cardType, 1u);
    EXPECT_STREQ(record->cardNumber, L"4111111111111111");
    EXPECT_STREQ(record->securityCode, L"739");
    EXPECT_STREQ(record->cardHolder, L"Ada Card");
    EXPECT_EQ(std::wstring(record->street), Text(street) + L"\n" + Text(street2));
    EXPECT_EQ(std::wstring(record->street).size(), 63u);
    EXPECT_STREQ(record->city, L"Lyon");
    EXPECT_STREQ(record->stateCode, L"Ot");
    EXPECT_STREQ(record->countryCode, L"FR");
    EXPECT_STREQ(record->postalCode, L"69001");
    EXPECT_STREQ(record->region, L"");
    EXPECT_EQ(record->startMonth, 0u);
    EXPECT_EQ(record->expiry[2], L'/');
    EXPECT_EQ(std::wstring(record->expiry).size(), 7u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_page, STORE_CHECKOUT_CHILD_LINES)));
    // "US" sends the chosen state; its "Ot" shows the region.
    Choose(FrameGetChild(m_billing, STORE_BILLING_CHILD_COUNTRIES), STORE_CODE_US);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_billing, STORE_BILLING_CHILD_STATES)));
    Choose(FrameGetChild(m_billing, STORE_BILLING_CHILD_STATES), StoreCodeValue(L"NY"));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_billing, STORE_BILLING_CHILD_REGION)));
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_FILL, nullptr, record.get());
    EXPECT_STREQ(record->stateCode, L"NY");
    EXPECT_STREQ(record->countryCode, L"US");
    Choose(FrameGetChild(m_billing, STORE_BILLING_CHILD_STATES), STORE_CODE_OTHER);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_billing, STORE_BILLING_CHILD_REGION)));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_BILLING, 0u) << "the region is empty";
    Type(BillingEdit(STORE_BILLING_CHILD_REGION), L"Guam");
    EXPECT_NE(Flags() & STORE_CHECKOUT_FLAG_BILLING, 0u);
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_FILL, nullptr, record.get());
    EXPECT_STREQ(record->stateCode, L"Ot");
    EXPECT_STREQ(record->region, L"Guam");
}

// Type 8: the box ticked gives start 0 and 0; else the start date is read
// (the year modulo 100), and a start in the expiry's month is incomplete.
TEST_F(StoreCheckoutTest, StartDates) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    Subtotal(Reply({{8, STORE_OPTION_NO_VALUE}}));
    Type(CardEdit(STORE_CARD_CHILD_HOLDER), L"Ada Card");
    Type(CardEdit(STORE_CARD_CHILD_NUMBER), L"4111111111111111");
    Type(CardEdit(STORE_CARD_CHILD_CODE), L"739");
    Type(CardEdit(STORE_CARD_CHILD_ISSUE), L"07");
    const uint32_t startYear = FrameGetChild(m_card, STORE_CARD_CHILD_START_YEAR);
    const uint32_t expiryYear = FrameGetChild(m_card, STORE_CARD_CHILD_EXPIRY_YEAR);
    const uint32_t year = CtlDropListGetItemValue(expiryYear, 0);
    // Start and expiry in the same month of the same year.
    Choose(startYear, year);
    Choose(FrameGetChild(m_card, STORE_CARD_CHILD_START_MONTH), 1);
    Choose(FrameGetChild(m_card, STORE_CARD_CHILD_EXPIRY_MONTH), 1);
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_CARD, 0u);
    const uint32_t box = FrameGetChild(m_card, STORE_CARD_CHILD_NO_START);
    CtlBtnSetChecked(box, 1);
    FrameNotifyParent(box, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    EXPECT_NE(Flags() & STORE_CHECKOUT_FLAG_CARD, 0u);
    auto record = std::make_unique<StoreCheckoutRecord>();
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_FILL, nullptr, record.get());
    EXPECT_EQ(record->cardType, 8u);
    EXPECT_EQ(record->issueNumber, 7u);
    EXPECT_EQ(record->startMonth, 0u);
    EXPECT_EQ(record->startYear, 0u);
    CtlBtnSetChecked(box, 0);
    FrameNotifyParent(box, CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
    Choose(FrameGetChild(m_card, STORE_CARD_CHILD_EXPIRY_MONTH), 2);
    EXPECT_NE(Flags() & STORE_CHECKOUT_FLAG_CARD, 0u);
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_FILL, nullptr, record.get());
    EXPECT_EQ(record->startMonth, 1u);
    EXPECT_EQ(record->startYear, year % 100);
}

// 600 s after the last change the page has expired.
TEST_F(StoreCheckoutTest, Expiry) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    FillForms();
    s_checkoutNotices.clear();
    IFrameRunTimers(599.0f);
    EXPECT_TRUE(s_checkoutNotices.empty());
    IFrameRunTimers(1.5f);
    EXPECT_EQ(s_checkoutNotices, (std::vector<std::pair<uint32_t, uintptr_t>>{{STORE_CHECKOUT_NOTIFY_EXPIRED, 0}}));
}

// A successful purchase empties the card fields and clears flags 2 and 8;
// a failed one only gives the lines back.
TEST_F(StoreCheckoutTest, PurchaseDone) {
    StoreCartAdd(m_cart.get(), 19);
    Open();
    IFrameRunTimers(0);
    FillForms();
    auto record = std::make_unique<StoreCheckoutRecord>();
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_FILL, nullptr, record.get());
    FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_page, STORE_CHECKOUT_CHILD_LINES)));
    EXPECT_EQ(Text(CardEdit(STORE_CARD_CHILD_NUMBER)), L"4111111111111111");
    FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, (void*)1, nullptr);
    for (uint32_t code : {STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE, STORE_CARD_CHILD_ISSUE,
                          STORE_CARD_CHILD_EXTRA1, STORE_CARD_CHILD_EXTRA2, STORE_CARD_CHILD_EXTRA3})
        EXPECT_EQ(Text(CardEdit(code)), L"") << code;
    EXPECT_EQ(Flags() & (STORE_CHECKOUT_FLAG_CARD | STORE_CHECKOUT_FLAG_COUNTS), 0u);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(m_card, STORE_CARD_CHILD_OPTIONS)), 0u);
    // The next subtotal brings the options and the counts back.
    FrameSendMessage(m_page, STORE_CHECKOUT_MSG_CART, nullptr, nullptr);
    IFrameRunTimers(1.0f);
    EXPECT_NE(Flags() & STORE_CHECKOUT_FLAG_COUNTS, 0u);
}

// The country list: "__" first and selected; a language change lists the
// countries anew and keeps the chosen one.
TEST_F(StoreCheckoutTest, CountryListOverALanguageChange) {
    Open();
    const uint32_t countries = FrameGetChild(m_billing, STORE_BILLING_CHILD_COUNTRIES);
    EXPECT_EQ(CtlDropListGetCount(countries), 197u);
    EXPECT_EQ(StoreSelectedValue(countries), STORE_CODE_NONE);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(m_billing, STORE_BILLING_CHILD_STATES)), 61u);
    Choose(countries, StoreCodeValue(L"DE"));
    const auto failure = vhtest::CatchAssertion([] { IFrameBroadcast(FRAME_MSG_LANGUAGE, nullptr, nullptr); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(CtlDropListGetCount(countries), 197u);
    EXPECT_EQ(StoreSelectedValue(countries), StoreCodeValue(L"DE"));
}

}  // namespace
