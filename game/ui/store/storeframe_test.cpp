// The store frame in the root frame: the opening request and its wait
// dialog, the replies of the auth server (the store data, results 11 and
// 176, hostile records), the pages of each state, closing and what its
// destruction tells the server and the sound theme.
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/store/store.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

std::vector<std::string> s_storeFrameCalls;
std::vector<uint32_t> s_storeFrameNotices;

// The link page as the test fills it: the login record's texts.
const wchar_t* const STORE_TEST_NAME = L"buyer@example.com";
const wchar_t* const STORE_TEST_PASSWORD = L"pa55-word";
int StoreTestLinkProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_PAGE_MSG_REFRESH && out) {
        auto* record = static_cast<StoreLoginRecord*>(out);
        wcscpy(record->name, STORE_TEST_NAME);
        wcscpy(record->password, STORE_TEST_PASSWORD);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The cart panel as the test makes it: its cart rectangle.
int StoreTestNavBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_PAGE_MSG_REFRESH && out) {
        const float rect[4] = {10.0f, 20.0f, 110.0f, 60.0f};
        memcpy(out, rect, sizeof(rect));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The new-account pages and the checkout page as the test fills them; each
// keeps the address of the record it filled.
const void* s_storeTestRecord = nullptr;
int StoreTestCreateNewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_PAGE_MSG_TAKE && out) {
        auto* record = static_cast<StoreAccountRecord*>(out);
        record->birthYear = 1990;
        record->birthMonth = 7;
        record->birthDay = 31;
        wcscpy(record->firstName, L"Ilse");
        wcscpy(record->email, L"ilse@example.com");
        // A page that fills an array to its end: the text is cut, not overrun.
        wmemset(record->phone, L'5', 20);
        s_storeTestRecord = record;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
int StoreTestCreateLoginProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_PAGE_MSG_TAKE && out) {
        auto* record = static_cast<StoreAccountRecord*>(out);
        wcscpy(record->accountName, STORE_TEST_NAME);
        wcscpy(record->password, STORE_TEST_PASSWORD);
        record->checkBox = 1;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
int StoreTestCheckoutProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_PAGE_MSG_TAKE && out) {
        auto* record = static_cast<StoreCheckoutRecord*>(out);
        record->lineCount = 2;
        record->productIds[0] = 3;
        record->counts[0] = 1;
        record->productIds[1] = 8;
        record->counts[1] = 2;
        record->cardType = 8;
        record->issueNumber = 2;
        record->startMonth = 3;
        record->startYear = 24;
        wcscpy(record->cardHolder, L"Ilse Varn");
        wcscpy(record->cardNumber, L"4111111111111111");
        wcscpy(record->securityCode, L"737");
        wcscpy(record->expiry, L"09/2029");
        wcscpy(record->countryCode, L"DE");
        wcscpy(record->stateCode, L"Ot");
        s_storeTestRecord = record;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

std::string StoreTestNarrow(const wchar_t* text) {
    std::string line;
    for (const wchar_t* c = text; *c; ++c)
        line += (char)*c;
    return line;
}

bool StoreTestIsZero(const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        if (static_cast<const uint8_t*>(data)[i])
            return false;
    return true;
}

const StoreFrameTestHooks STORE_FRAME_HOOKS = {
    [](uint32_t value) { s_storeFrameCalls.push_back("open " + std::to_string(value)); },
    [](uint32_t unlinked) { s_storeFrameCalls.push_back("data " + std::to_string(unlinked)); },
    []() { s_storeFrameCalls.push_back("ack"); },
    [](int32_t a, int32_t b) {
        char text[32];
        snprintf(text, sizeof(text), "sound %d %08X", a, (unsigned)b);
        s_storeFrameCalls.push_back(text);
    },
    [](const wchar_t* name, const wchar_t* password) {
        std::string line = "texts ";
        for (const wchar_t* c = name; *c; ++c)
            line += (char)*c;
        line += " ";
        for (const wchar_t* c = password; *c; ++c)
            line += (char)*c;
        s_storeFrameCalls.push_back(line);
    },
    [](uint32_t code) -> FrameProc {
        return code == STORE_CHILD_LINK_EXISTING ? StoreTestLinkProc
               : code == STORE_CHILD_NAV_BAR     ? StoreTestNavBarProc
               : code == STORE_CHILD_CREATE_NEW  ? StoreTestCreateNewProc
               : code == STORE_CHILD_CREATE_LOGIN ? StoreTestCreateLoginProc
               : code == STORE_CHILD_CHECKOUT    ? StoreTestCheckoutProc
                                                 : FrameDefProc;
    },
    [](const uint32_t values[5], const wchar_t* const texts[16]) {
        std::string line = "account";
        for (uint32_t i = 0; i < 5; ++i)
            line += " " + std::to_string(values[i]);
        for (uint32_t i = 0; i < 16; ++i)
            line += " [" + StoreTestNarrow(texts[i]) + "]";
        s_storeFrameCalls.push_back(line);
    },
    [](uint32_t count, const uint32_t* ids, const uint32_t* counts, const uint32_t values[5],
       const wchar_t* const texts[GC_CARD_TEXTS]) {
        std::string line = "card";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(ids[i]) + "x" + std::to_string(counts[i]);
        for (uint32_t i = 0; i < 5; ++i)
            line += " " + std::to_string(values[i]);
        for (uint32_t i = 0; i < GC_CARD_TEXTS; ++i)
            line += " [" + StoreTestNarrow(texts[i]) + "]";
        s_storeFrameCalls.push_back(line);
    },
};

int StoreFrameHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->childCode == 4 && n->notifyId >= FRAME_NOTIFY_EX)
            s_storeFrameNotices.push_back(n->notifyId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class StoreFrameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_storeFrameCalls.clear();
        s_storeFrameNotices.clear();
        s_storeTestRecord = nullptr;
        IStoreFrameSetTestHooks(&STORE_FRAME_HOOKS);
        m_host = FrameCreate(m_root, 0, 91, StoreFrameHostProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (m_store)
            FrameDestroy(m_store);
        IStoreFrameSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    uint32_t Open(StoreCreateParam param) {
        m_store = FrameCreate(m_host, 0x40, 4, StoreProc, &param, nullptr);
        return m_store;
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_store, code); }
    void Event(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgEventMessage message = {code, 0, bytes, data};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    void OpenResult(uint32_t result) {
        const uint32_t reply[2] = {result, 0};
        Event(GC_RESULT_STORE_VALUE, reply, sizeof(reply));
    }
    void StoreData(uint32_t currency, uint32_t discount, uint32_t items) {
        auto msg = std::make_unique<StoreDataMsg>();
        memset(msg.get(), 0, sizeof(StoreDataMsg));
        msg->currency = currency;
        msg->discount = discount;
        msg->itemCount = items;
        for (uint32_t i = 0; i < GC_CATALOGUE_ENTRIES; ++i) {
            msg->productIds[i] = 3;  // product 19
            msg->listPrice[currency % 4][i] = 4.95f;
        }
        Event(GC_RESULT_STORE_CATALOGUE, msg.get(), sizeof(StoreDataMsg));
    }
    StoreCart* Cart() {
        StoreCart* cart = nullptr;
        FrameSendMessage(m_store, STORE_MSG_GET_CART, nullptr, &cart);
        return cart;
    }
    // The children that exist and are shown (faded in, enabled or not).
    std::vector<std::wstring> Pages() {
        std::vector<std::wstring> out;
        for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code)
            if (Child(code) && FrameIsEnabled(Child(code)))
                out.push_back(s_storeChildren[code].name);
        return out;
    }

    uint32_t m_host = 0;
    uint32_t m_store = 0;
};

// Opening shows only the wait dialog and sends the opening value; result
// 176 asks for the store data without a store account; the data bring the
// start page.
TEST_F(StoreFrameTest, OpeningWithoutAStoreAccount) {
    Open({0x1234, 0, 0});
    EXPECT_EQ(s_storeFrameCalls, std::vector<std::string>{"open 4660"});
    EXPECT_NE(Child(STORE_CHILD_NET_WAIT), 0u);
    for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code)
        EXPECT_EQ(Child(code), 0u) << code;

    OpenResult(176);
    EXPECT_EQ(Child(STORE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(s_storeFrameCalls.back(), "data 1");
    StoreData(1, 0, 2);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"NavBar", L"StartPage", L"TopBar"}));
    ASSERT_NE(Cart(), nullptr);
    EXPECT_EQ(Cart()->currency, 1u);
    float prices[4];
    StoreCartGetPrices(Cart(), 19, prices);
    EXPECT_EQ(prices[1], 4.95f);
    EXPECT_TRUE(FrameIsEnabled(m_store));
}

// With open-on-promotion the promotion page comes first, and its Back leads
// to the start page.
TEST_F(StoreFrameTest, OpenOnPromotion) {
    Open({1, 0, 1});
    OpenResult(0);
    EXPECT_EQ(s_storeFrameCalls.back(), "data 0");
    StoreData(0, 0, 1);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"Categories", L"Logo", L"Promo", L"NavBar", L"TopBar"}));
    FrameNotifyParent(Child(STORE_CHILD_LOGO), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"NavBar", L"StartPage", L"TopBar"}));
    // The promotion's children stay, faded out and disabled.
    EXPECT_NE(Child(STORE_CHILD_PROMO), 0u);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_PROMO)));
}

// Failed and hostile replies: an error dialog, the state unchanged, no
// assertion.
TEST_F(StoreFrameTest, FailedAndHostileReplies) {
    Open({1, 0, 0});
    OpenResult(11);
    EXPECT_NE(Child(STORE_CHILD_ERROR_OPEN), 0u);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    FrameNotifyParent(Child(STORE_CHILD_ERROR_OPEN), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(m_store));

    OpenResult(0);
    StoreData(0, 0, 1);
    const std::vector<std::wstring> start = Pages();
    for (const auto& hostile : {std::vector<uint32_t>{4, 0, 1}, {0, 4, 1}, {0, 0, 79}}) {
        vhtest::LogCapture log;
        const auto failure = vhtest::CatchAssertion([&] { StoreData(hostile[0], hostile[1], hostile[2]); });
        EXPECT_FALSE(failure);
        EXPECT_NE(Child(STORE_CHILD_ERROR_DATA), 0u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Store data reply refused"), 1u);
        EXPECT_EQ(Pages(), start);
        EXPECT_EQ(Cart()->currency, 0u);
        FrameDestroy(Child(STORE_CHILD_ERROR_DATA));
    }
    // A purchase reply with currency 9.
    const uint32_t purchase[9] = {0, 0, 9};
    const auto failure = vhtest::CatchAssertion([&] { Event(GC_RESULT_STORE_CARD, purchase, sizeof(purchase)); });
    EXPECT_FALSE(failure);
    EXPECT_NE(Child(STORE_CHILD_ERROR_PURCHASE), 0u);
    EXPECT_EQ(Pages(), start);
}

// Cancelling the wait closes the store; destruction acknowledges the store
// to the server and resets the sound theme.
TEST_F(StoreFrameTest, CancelCloseAndDestroy) {
    Open({1, 0, 0});
    FrameNotifyParent(Child(STORE_CHILD_NET_WAIT), 7, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameNotices, std::vector<uint32_t>{STORE_NOTIFY_CLOSED});
    EXPECT_FALSE(FrameIsEnabled(m_store));
    s_storeFrameCalls.clear();
    FrameDestroy(m_store);
    m_store = 0;
    EXPECT_EQ(s_storeFrameCalls, (std::vector<std::string>{"ack", "sound 4 F1145736"}));
}

// The card road: without a store account it leads to the link page, with
// one to checkout; the phone road likewise to the phone page.
TEST_F(StoreFrameTest, CheckoutRoads) {
    // BtnNext is there, disabled until the link page has a next link.
    const std::vector<std::wstring> link = {L"BtnCancel", L"LinkExisting", L"Logo"};
    Open({1, 0, 0});
    OpenResult(176);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    EXPECT_EQ(Pages(), link);
    EXPECT_NE(Child(STORE_CHILD_BTN_NEXT), 0u);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT)));
    // The link page's Back (Cancel) leads to the start page.
    FrameNotifyParent(Child(STORE_CHILD_BTN_CANCEL), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"NavBar", L"StartPage", L"TopBar"}));

    // A linked store account: checkout (its Next waits for the page).
    FrameDestroy(m_store);
    Open({1, 0, 0});
    OpenResult(0);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"Checkout", L"Logo", L"Warning"}));
    EXPECT_NE(Child(STORE_CHILD_CHECKOUT_NEXT), 0u);
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT), 6, (void*)1, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT)));
    FrameNotifyParent(Child(STORE_CHILD_BTN_PREV), 6, nullptr, nullptr);
    FrameBroadcastMessage(STORE_MSG_PAY_BY_PHONE, (void*)19, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"Logo", L"PhonePayment", L"Warning"}));
}

// Leaving: an empty cart closes at once, a cart with items asks first, and
// the answer empties the cart.
TEST_F(StoreFrameTest, LeavingWithItems) {
    Open({1, 0, 0});
    OpenResult(0);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 71, nullptr, nullptr);
    EXPECT_NE(Child(STORE_CHILD_LEAVE_QUESTION), 0u);
    EXPECT_TRUE(s_storeFrameNotices.empty());
    FrameNotifyParent(Child(STORE_CHILD_LEAVE_QUESTION), 11, nullptr, nullptr);
    EXPECT_EQ(Cart()->entries.Count(), 0u);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 71, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameNotices, std::vector<uint32_t>{STORE_NOTIFY_CLOSED});
}

// A login from the link page: the texts go to the server, the store waits
// for the answer, and no log line holds them; the answer brings checkout.
TEST_F(StoreFrameTest, LoginRoad) {
    Open({1, 0, 0});
    OpenResult(176);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_LINK_EXISTING), 6, (void*)1, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnCancel", L"LinkExisting", L"LoginNext", L"Logo"}));
    vhtest::LogCapture log;
    s_storeFrameCalls.clear();
    FrameNotifyParent(Child(STORE_CHILD_LOGIN_NEXT), 6, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameCalls, std::vector<std::string>{"texts buyer@example.com pa55-word"});
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_NE(Child(STORE_CHILD_ACCOUNT_WAIT), 0u);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.second.find(L"pa55"), std::wstring::npos) << line.second;
        EXPECT_EQ(line.second.find(L"buyer@"), std::wstring::npos) << line.second;
    }
    OpenResult(0);
    EXPECT_EQ(Child(STORE_CHILD_ACCOUNT_WAIT), 0u);
    EXPECT_EQ(s_storeFrameCalls.back(), "data 0");
    StoreData(0, 0, 1);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"Checkout", L"Logo", L"Warning"}));
    // Back from checkout leads to the start page.
    FrameNotifyParent(Child(STORE_CHILD_BTN_PREV), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"NavBar", L"StartPage", L"TopBar"}));
}

// Categories: shown from the start page or over the promotion page, whose
// predecessor Back then leads to; Logo replaces a category by the start
// page. A category page announces itself.
TEST_F(StoreFrameTest, CategoriesAndPromotion) {
    const std::vector<std::wstring> start = {L"NavBar", L"StartPage", L"TopBar"};
    const std::vector<std::wstring> category = {L"BtnShopPrev", L"Categories", L"Logo", L"NavBar", L"Store",
                                                L"TopBar", L"Warning"};
    Open({1, 0, 1});
    OpenResult(0);
    StoreData(0, 0, 1);
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)1, nullptr);
    EXPECT_EQ(Pages(), category);
    FrameNotifyParent(Child(STORE_CHILD_LOGO), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), start);
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)0, nullptr);
    EXPECT_EQ(Pages(), category);
    FrameNotifyParent(Child(STORE_CHILD_BTN_SHOP_PREV), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), start);
    // A category that does not exist changes nothing.
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)2, nullptr);
    EXPECT_EQ(Pages(), start);
}

// Error 27 of the opening request: retry asks again, dismissal closes.
TEST_F(StoreFrameTest, OpeningErrorRetryAndDismiss) {
    Open({77, 0, 0});
    OpenResult(5);
    ASSERT_NE(Child(STORE_CHILD_ERROR_ACCOUNT), 0u);
    EXPECT_EQ(Child(STORE_CHILD_NET_WAIT), 0u);
    FrameNotifyParent(Child(STORE_CHILD_ERROR_ACCOUNT), 7, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameCalls, (std::vector<std::string>{"open 77", "open 77"}));
    EXPECT_NE(Child(STORE_CHILD_NET_WAIT), 0u);
    FrameNotifyParent(Child(STORE_CHILD_ERROR_ACCOUNT), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameNotices, std::vector<uint32_t>{STORE_NOTIFY_CLOSED});
}

// The phone page's failure goes back with error 31; the checkout page's
// message dialog closes the store when answered.
TEST_F(StoreFrameTest, PhoneFailureAndCheckoutMessage) {
    Open({1, 0, 0});
    OpenResult(0);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameBroadcastMessage(STORE_MSG_PAY_BY_PHONE, (void*)19, nullptr);
    const uint32_t reply[23] = {9};
    FrameNotifyParent(Child(STORE_CHILD_PHONE_PAYMENT), 6, (void*)reply, nullptr);
    EXPECT_NE(Child(STORE_CHILD_ERROR_PHONE), 0u);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"NavBar", L"StartPage", L"TopBar"}));

    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT), 7, nullptr, nullptr);
    ASSERT_NE(Child(STORE_CHILD_CHECKOUT_MESSAGE), 0u);
    EXPECT_TRUE(s_storeFrameNotices.empty());
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_MESSAGE), 10, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameNotices, std::vector<uint32_t>{STORE_NOTIFY_CLOSED});
}

// The category page asks for the cart rectangle: the cart panel's, moved
// into the page's coordinates, its size kept.
TEST_F(StoreFrameTest, CartRectangleForTheCategoryPage) {
    Open({1, 0, 0});
    OpenResult(0);
    StoreData(0, 0, 1);
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)0, nullptr);
    const uint32_t page = Child(STORE_CHILD_STORE);
    const uint32_t bar = Child(STORE_CHILD_NAV_BAR);
    ASSERT_NE(page, 0u);
    ASSERT_NE(bar, 0u);
    float rect[4] = {-1, -1, -1, -1};
    FrameNotifyParent(page, 6, nullptr, rect);
    const FramePoint corner = FrameMapPoint(bar, {10.0f, 20.0f}, page);
    EXPECT_EQ(std::vector<float>(rect, rect + 4),
              (std::vector<float>{corner.x, corner.y, corner.x + 100.0f, corner.y + 40.0f}));
}

// A new store account: the link page's second choice, the personal data,
// the login data; the submission sends both pages' fields in the server's
// order, wipes the record and logs none of it; its failure's retry sends
// them again, and success leads on to checkout.
TEST_F(StoreFrameTest, AccountCreation) {
    Open({1, 0, 0});
    OpenResult(176);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_LINK_EXISTING), 7, (void*)0, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_BTN_NEXT), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"CreateNew", L"Logo"}));
    FrameNotifyParent(Child(STORE_CHILD_CREATE_NEW), 6, (void*)1, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_BTN_NEXT), 6, nullptr, nullptr);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"CreateLogin", L"Logo"}));
    FrameNotifyParent(Child(STORE_CHILD_CREATE_LOGIN), 6, (void*)1, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_NEW_NEXT)));

    const std::string sent =
        "account 1990 7 31 0 1 [buyer@example.com] [pa55-word] [] [] [Ilse] [] [] [] [] [] [] [] [] [] "
        "[5555555555555555555] [ilse@example.com]";
    vhtest::LogCapture log;
    s_storeFrameCalls.clear();
    FrameNotifyParent(Child(STORE_CHILD_NEW_NEXT), 6, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameCalls, std::vector<std::string>{sent});
    ASSERT_NE(s_storeTestRecord, nullptr);
    EXPECT_TRUE(StoreTestIsZero(s_storeTestRecord, sizeof(StoreAccountRecord)));
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_NE(Child(STORE_CHILD_ACCOUNT_WAIT), 0u);

    OpenResult(5);
    ASSERT_NE(Child(STORE_CHILD_ERROR_ACCOUNT), 0u);
    s_storeFrameCalls.clear();
    FrameNotifyParent(Child(STORE_CHILD_ERROR_ACCOUNT), 7, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameCalls, std::vector<std::string>{sent});
    EXPECT_TRUE(StoreTestIsZero(s_storeTestRecord, sizeof(StoreAccountRecord)));
    for (const auto& line : log.Lines()) {
        for (const wchar_t* typed : {L"pa55", L"buyer@", L"Ilse", L"1990"})
            EXPECT_EQ(line.second.find(typed), std::wstring::npos) << line.second;
    }
    OpenResult(0);
    EXPECT_EQ(s_storeFrameCalls.back(), "data 0");
    StoreData(0, 0, 1);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"Checkout", L"Logo", L"Warning"}));
}

// Checkout by card: the page's record goes to the server in its order, is
// wiped and never logged; the wait text stands until the reply; a failure's
// retry sends it again; success shows the confirmation page.
TEST_F(StoreFrameTest, CheckoutSubmission) {
    Open({1, 0, 0});
    OpenResult(0);
    StoreData(0, 0, 1);
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT), 6, (void*)1, nullptr);
    ASSERT_TRUE(FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT)));

    const std::string sent = "card 3x1 8x2 0 8 2 3 24 [Ilse Varn] [] [] [Ot] [DE] [4111111111111111] [] [09/2029] "
                             "[] [] [] [] [] [737]";
    vhtest::LogCapture log;
    s_storeFrameCalls.clear();
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), 6, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameCalls, std::vector<std::string>{sent});
    ASSERT_NE(s_storeTestRecord, nullptr);
    EXPECT_TRUE(StoreTestIsZero(s_storeTestRecord, sizeof(StoreCheckoutRecord)));
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_NE(Child(STORE_CHILD_PURCHASE_WAIT), 0u);

    const uint32_t failed[9] = {7, 0, 1};
    Event(GC_RESULT_STORE_CARD, failed, sizeof(failed));
    EXPECT_EQ(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
    ASSERT_NE(Child(STORE_CHILD_ERROR_PURCHASE), 0u);
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"BtnPrev", L"Checkout", L"CheckoutNext", L"Logo", L"Warning"}));
    s_storeFrameCalls.clear();
    FrameNotifyParent(Child(STORE_CHILD_ERROR_PURCHASE), 7, nullptr, nullptr);
    EXPECT_EQ(s_storeFrameCalls, std::vector<std::string>{sent});
    EXPECT_TRUE(StoreTestIsZero(s_storeTestRecord, sizeof(StoreCheckoutRecord)));
    for (const auto& line : log.Lines()) {
        for (const wchar_t* typed : {L"4111", L"737", L"Ilse", L"09/2029"})
            EXPECT_EQ(line.second.find(typed), std::wstring::npos) << line.second;
    }
    const uint32_t done[9] = {0, 0, 1};
    Event(GC_RESULT_STORE_CARD, done, sizeof(done));
    EXPECT_EQ(Pages(), (std::vector<std::wstring>{L"Confirm", L"Logo"}));
    EXPECT_TRUE(FrameIsEnabled(m_store));
}

// The error dialogs under the frame root.
std::vector<uint32_t> StoreTestRootErrors() {
    std::vector<uint32_t> out;
    const uint32_t root = FrameGetParent(FrameGetChild(0, 0));
    for (uint32_t f = FrameGetRelative(root, FRAME_REL_FIRST_CHILD, 0); f;
         f = FrameGetRelative(root, FRAME_REL_NEXT_CHILD, f))
        if (FrameHasClass(f, UiErrorProc))
            out.push_back(f);
    return out;
}

// A store opened in a language its state refuses shows the default language
// while it is open and says why; an allowed one changes nothing.
TEST_F(StoreFrameTest, LanguageCheck) {
    s_state = UI_STATE_CHAR_SELECT;
    UiSetLanguageNow(6, LANGUAGE_USE_TEXT);
    ASSERT_EQ(UiGetLanguage(LANGUAGE_USE_TEXT), 6u);
    s_state = UI_STATE_STORE;
    Open({1, 0, 0});
    EXPECT_EQ(UiGetLanguagePending(LANGUAGE_USE_TEXT), 2u);
    const std::vector<uint32_t> errors = StoreTestRootErrors();
    ASSERT_EQ(errors.size(), 1u);
    FrameDestroy(errors[0]);
    FrameDestroy(m_store);
    m_store = 0;

    s_state = UI_STATE_CHAR_SELECT;
    UiSetLanguageNow(3, LANGUAGE_USE_TEXT);
    s_state = UI_STATE_STORE;
    Open({1, 0, 0});
    EXPECT_EQ(UiGetLanguagePending(LANGUAGE_USE_TEXT), 3u);
    EXPECT_TRUE(StoreTestRootErrors().empty());
}

// Every state through the frame, reached as a player reaches it: the
// children of the state's plan shown and enabled (those that wait for a
// next link aside), the others faded out and disabled, the focus in the
// state's page, and no child ever made twice or destroyed.
TEST_F(StoreFrameTest, EveryStateThroughTheFrame) {
    std::vector<uint32_t> made(STORE_CHILD_COUNT, 0);
    auto check = [&](uint32_t state, const char* step) {
        SCOPED_TRACE(step);
        for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code) {
            const StoreChildPlan plan = StoreChildPlanFor(state, STORE_NO_NEXT, code);
            const uint32_t child = Child(code);
            if (made[code]) {
                EXPECT_EQ(child, made[code]) << "child " << code << " made again or destroyed";
            } else {
                made[code] = child;
            }
            if (s_storeChildren[code].needsNext && plan.shown)
                continue;
            EXPECT_EQ(child && FrameIsEnabled(child), plan.shown) << "child " << code;
            if (plan.focus) {
                EXPECT_TRUE(FrameContains(child, FrameGetFocus())) << "child " << code;
            }
        }
    };
    Open({1, 0, 0});
    OpenResult(176);
    StoreData(0, 0, 1);
    check(STORE_STATE_START_PAGE, "start page");
    FrameBroadcastMessage(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
    check(STORE_STATE_PROMO, "promotion");
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)0, nullptr);
    check(STORE_STATE_STORE_START, "category 0");
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)1, nullptr);
    check(STORE_STATE_STORE_LAST, "category 1");
    StoreCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    check(STORE_STATE_LINK, "link");
    FrameNotifyParent(Child(STORE_CHILD_LINK_EXISTING), 7, (void*)1, nullptr);
    check(STORE_STATE_LINK_LOGIN, "link with login");
    FrameNotifyParent(Child(STORE_CHILD_LINK_EXISTING), 7, (void*)0, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_BTN_NEXT), 6, nullptr, nullptr);
    check(STORE_STATE_CREATE_NEW, "new account");
    FrameNotifyParent(Child(STORE_CHILD_CREATE_NEW), 6, (void*)1, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_BTN_NEXT), 6, nullptr, nullptr);
    check(STORE_STATE_CREATE_LOGIN, "new account's login");
    FrameNotifyParent(Child(STORE_CHILD_CREATE_LOGIN), 6, (void*)1, nullptr);
    FrameNotifyParent(Child(STORE_CHILD_NEW_NEXT), 6, nullptr, nullptr);
    OpenResult(0);
    StoreData(0, 0, 1);
    check(STORE_STATE_CHECKOUT, "checkout");
    const uint32_t done[9] = {0, 0, 1};
    Event(GC_RESULT_STORE_CARD, done, sizeof(done));
    check(STORE_STATE_CONFIRM, "confirmation");
    FrameNotifyParent(Child(STORE_CHILD_CONFIRM), 7, nullptr, nullptr);
    check(STORE_STATE_START_PAGE, "start page again");
    StoreCartAdd(Cart(), 19);
    FrameBroadcastMessage(STORE_MSG_PAY_BY_PHONE, (void*)19, nullptr);
    check(STORE_STATE_PHONE, "phone");
    for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code)
        EXPECT_NE(made[code], 0u) << "child " << code << " never made";
}

}  // namespace
