// The checkout and account pages on a real auth connection against the
// test auth server (tools/peers/authpeer.py, scripts "checkout" and
// "storeaccount" of storescripts.py; CTest's game_ui_auth_live starts it),
// with what the player types sent as key events through the event context:
// the subtotal request's lines, the payment options of the reply and its
// retry, the purchase as the server decodes it (the card and code only in
// the encrypted block), the confirmation, what the log, the event record
// file and the other messages hold of the card afterwards; the expiry; the
// account creation and the login as the server decodes them.
#include <cstdio>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_int.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storeforms.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

// Ids of the extended notifications that reach the host frame. The vector outlives a single test,
// so Open empties it; Expiry compares its whole content and would fail on a leftover.
std::vector<uint32_t> s_checkoutLiveNotices;

// Stands in as the store's parent. It answers 1 to each notification and keeps the id when it is
// FRAME_NOTIFY_EX or above; other messages go on to FrameDefProc.
int StoreCheckoutLiveHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId >= FRAME_NOTIFY_EX)
            s_checkoutLiveNotices.push_back(n->notifyId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Empty parts are kept, so a text with n bars gives n + 1 strings: "a||b" becomes "a", "", "b".
// The tests compare fields by position and expect empty strings where nothing was entered, so
// dropping them would shift the rest.
std::vector<std::string> SplitBar(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return out;
        start = bar + 1;
    }
}

// Cuts each wide character to one char, which is right for ASCII only. The texts compared through
// it must stay ASCII.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// The fixture shared by the three tests: Open brings up the connection and the store, ToCheckout
// starts the checkout, and the other helpers act on the frames as a player would. The server's
// side is then read back with ReportsOf.
class StoreCheckoutLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }
    void SetUpClient() override { StartFrames(); }
    // The store goes before the frame system is stopped. m_store is still 0 when Open gave up
    // before creating it.
    void TearDownClient() override {
        if (m_store)
            FrameDestroy(m_store);
        StopFrames(m_context->Get());
    }
    void ReleaseClient() override { ForgetHooks(); }

    // Connects with the script and opens the store, up to its start page.
    void Open(const wchar_t* script) {
        // Set before the connection starts, since the script decides how the server answers on it.
        gctest::AuthLiveScript() = script;
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
        // Must come before the host frame exists, so that the list holds this test's notifications
        // alone.
        s_checkoutLiveNotices.clear();
        const uint32_t host = FrameCreate(m_root, 0, 96, StoreCheckoutLiveHostProc, nullptr, nullptr);
        StoreCreateParam param = {1, 0, 0};
        // Created under the host so that the store's own notifications end up in
        // s_checkoutLiveNotices.
        m_store = FrameCreate(host, 0x40, 4, StoreProc, &param, nullptr);
        FrameSetRect(m_store, {0, 0}, {1024, 768});
        ASSERT_TRUE(WaitFor([&] { return Shown(STORE_CHILD_START_PAGE); }));
        // Asked for once the start page is up. The pointer belongs to the store; the tests use it
        // and do not free it.
        FrameSendMessage(m_store, STORE_MSG_GET_CART, nullptr, &m_cart);
        ASSERT_NE(m_cart, nullptr);
    }
    // False both for a child that does not exist (handle 0) and for one that is disabled. Where a
    // test needs to know that a frame was not created at all, it compares Child with 0 instead.
    bool Shown(uint32_t code) {
        const uint32_t child = FrameGetChild(m_store, code);
        return child && FrameIsEnabled(child);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_store, code); }
    // The cart's card road: product 19 (server id 3) to the checkout.
    void ToCheckout() {
        // The product is added before the notification, which is sent to the store in the
        // navigation bar's name. The page reached depends on the script: "checkout" leads to the
        // checkout page, "storeaccount" to the link page.
        StoreCartAdd(m_cart, 19);
        FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    }
    uint32_t Flags() {
        // Starts at 0, so an unanswered message reads as nothing complete.
        uint32_t flags = 0;
        FrameSendMessage(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_MSG_GET_FLAGS, nullptr, &flags);
        return flags;
    }
    // A key typed as the player types it: down, the character, up.
    void Type(uint32_t edit, const std::wstring& text) {
        // The events below go to the event context and name no frame, so the focus decides which
        // edit receives them.
        FrameSetFocus(edit);
        for (wchar_t c : text) {
            // Characters without a branch below, such as the + of the phone number or the @ of the
            // mail address, keep this key. Their text still arrives, because EVENT_CHAR carries
            // the character itself.
            uint32_t key = OS_KEY_OTHER;
            if (c >= L'0' && c <= L'9')
                key = OS_KEY_0 + (c - L'0');
            else if (c >= L'a' && c <= L'z')
                key = OS_KEY_A + (c - L'a');
            else if (c >= L'A' && c <= L'Z')
                key = OS_KEY_A + (c - L'A');
            else if (c == L' ')
                key = OS_KEY_SPACE;
            else if (c == L'.')
                key = OS_KEY_PERIOD;
            else if (c == L'-')
                key = OS_KEY_MINUS;
            // Both events use EventKey, but the code means a key in one and a character in the
            // other. CardPurchase reads the character back from the record file through the same
            // field.
            const EventKey down = {key, 0, 0}, ch = {(uint32_t)c, 0, 0};
            EventDispatch(m_context->Get(), EVENT_KEY_DOWN, sizeof(down), &down, false, true);
            EventDispatch(m_context->Get(), EVENT_CHAR, sizeof(ch), &ch, false, true);
            EventDispatch(m_context->Get(), EVENT_KEY_UP, sizeof(down), &down, false, true);
        }
    }
    static std::wstring Text(uint32_t edit) {
        wchar_t text[300] = {};
        CtlEditGetText(edit, text, 300);
        return text;
    }
    // The panel's child is a wrapper around the input; the edit itself is that wrapper's child 0.
    static uint32_t EditOf(uint32_t panel, uint32_t code) { return FrameGetChild(FrameGetChild(panel, code), 0); }
    // Selects by value, not by position, and fails when the list lacks the value. The list's
    // parent is then notified with the same index, so that the panel can react to the choice. The
    // index travels inside the pointer argument and is not an address.
    static void Choose(uint32_t list, uint32_t value) {
        const uint32_t index = StoreFindListValue(list, value);
        ASSERT_NE(index, 0xFFFFFFFFu);
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, (void*)(uintptr_t)index, nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void*)(uintptr_t)index, nullptr);
    }
    // Sets the checked state first, so a parent that reads the button while handling the
    // notification finds it checked.
    static void Click(uint32_t button) {
        CtlBtnSetChecked(button, 1);
        FrameNotifyParent(button, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    }

    uint32_t m_store = 0;
    StoreCart* m_cart = nullptr;
};

// CardPurchase searches logs, reports and the record file for pieces of these two. Other text
// typed in that test must not contain "4111" or "7351", or the searches would hit it.
constexpr const wchar_t* CARD = L"4111111111111111";
constexpr const wchar_t* CODE = L"7351";

// Runs one purchase from the first subtotal to the confirmation, then searches each place where
// the card could have left a trace. The recorder and the log capture are set up before Open so
// that they cover the whole session.
TEST_F(StoreCheckoutLiveTest, CardPurchase) {
    vhtest::TempDir dir(L"vh_store_checkout_test");
    const std::wstring recordPath = dir.At(L"session.rec");
    EventContext* context = m_context->Get();
    StrCopy(context->recordFilename, recordPath.c_str(), EVENT_FILENAME_CHARS);
    // The recorder needs its limit before the typing starts; the file's content is checked at the
    // end.
    context->recorder.limit = EVENT_RECORD_LIMIT;
    vhtest::LogCapture log;
    // The list names the payment options, 8 with the value 42, and the final 34 is the result of
    // the first subtotal request, which forces a retry.
    Open(L"checkout 1,3,8:42,5,4 34");
    ToCheckout();
    ASSERT_TRUE(Shown(STORE_CHILD_CHECKOUT));
    EXPECT_FALSE(Shown(STORE_CHILD_CHECKOUT_NEXT));
    // The first subtotal request (a second after the cart was read): the
    // server ids of the lines; its answer 34 brings the same request a
    // second later.
    IFrameRunTimers(1.0f);
    ASSERT_TRUE(WaitFor([&] { return ReportsOf("43:").size() == 1; }));
    const std::string request = ReportsOf("43:")[0];
    // The part before the first comma is not compared. The numbers are four bytes in hex, lowest
    // byte first: 03000000 is the server id 3 and 01000000 the count 1.
    EXPECT_EQ(request.substr(request.find(',')), ",-,03000000,-,01000000") << request;
    Sync();
    // A reply with an error does not count as a subtotal, so the page stays incomplete.
    EXPECT_EQ(Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL, 0u);
    // The retry waits STORE_CHECKOUT_RETRY_SECONDS, 1 s. After 0.5 s there must still be one
    // request; the 0.6 s below make it 1.1 s and bring the second.
    IFrameRunTimers(0.5f);
    Sync();
    EXPECT_EQ(ReportsOf("43:").size(), 1u);
    IFrameRunTimers(0.6f);
    ASSERT_TRUE(WaitFor([&] { return (Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL) != 0; }));
    EXPECT_EQ(ReportsOf("43:").size(), 2u);
    // Types 3 and 5 are not listed; type 8 with its value is preselected.
    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    const uint32_t card = FrameGetChild(page, STORE_CHECKOUT_CHILD_CARD);
    const uint32_t billing = FrameGetChild(page, STORE_CHECKOUT_CHILD_BILLING);
    const uint32_t options = FrameGetChild(card, STORE_CARD_CHILD_OPTIONS);
    // Of 1, 3, 8, 5, 4 the entries 1, 8 and 4 remain, so there are three and type 8 sits at index
    // 1.
    ASSERT_EQ(CtlDropListGetCount(options), 3u);
    EXPECT_EQ(CtlDropListGetSelection(options), 1u);
    uint32_t option[2] = {};
    FrameSendMessage(card, STORE_CARD_MSG_GET_OPTION, nullptr, option);
    EXPECT_EQ(option[0], 8u);
    EXPECT_EQ(option[1], 42u);

    // The card and the address, typed.
    Type(EditOf(card, STORE_CARD_CHILD_HOLDER), L"Ada Card");
    // Number, code and issue number are typed directly one after another. The check for one
    // unbroken run of masked characters at the end depends on this order.
    Type(EditOf(card, STORE_CARD_CHILD_NUMBER), CARD);
    Type(EditOf(card, STORE_CARD_CHILD_CODE), CODE);
    Type(EditOf(card, STORE_CARD_CHILD_ISSUE), L"12");
    Click(FrameGetChild(card, STORE_CARD_CHILD_NO_START));
    // More than the edits hold: 80 letters are typed into the two street lines, and 62 remain
    // between them, 63 with the line break that joins them.
    Type(EditOf(billing, STORE_BILLING_CHILD_STREET), std::wstring(40, L's'));
    Type(EditOf(billing, STORE_BILLING_CHILD_STREET2), std::wstring(40, L't'));
    Type(EditOf(billing, STORE_BILLING_CHILD_CITY), L"Lyon");
    Type(EditOf(billing, STORE_BILLING_CHILD_POSTAL), L"69001");
    Choose(FrameGetChild(billing, STORE_BILLING_CHILD_COUNTRIES), StoreCodeValue(L"FR"));
    // The country is the last missing piece. All four flags are now set, 1 + 2 + 4 + 8 = 15, and
    // the button to go on appears.
    EXPECT_EQ(Flags(), (uint32_t)STORE_CHECKOUT_COMPLETE);
    EXPECT_TRUE(Shown(STORE_CHILD_CHECKOUT_NEXT));
    // Read back from the edits, since the server must receive what they kept and not what was
    // typed.
    const std::wstring shownStreet = Text(EditOf(billing, STORE_BILLING_CHILD_STREET)) + L"\n" +
                                     Text(EditOf(billing, STORE_BILLING_CHILD_STREET2));
    EXPECT_EQ(shownStreet.size(), 63u);

    // The purchase.
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), 6, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Shown(STORE_CHILD_CONFIRM); }));
    const std::vector<std::string> purchase = ReportsOf("checkout:");
    ASSERT_EQ(purchase.size(), 1u);
    // 9 is the length of "checkout:". The colon keeps the "checkout-clear:" report out of this
    // search.
    const std::vector<std::string> f = SplitBar(purchase[0].substr(9));
    ASSERT_EQ(f.size(), 22u) << purchase[0];
    // The test never chooses an expiry date, so f[15] is compared with itself here and only its
    // form is checked below: seven characters with a slash at index 2, as in 05/2031. The street
    // lines arrive as one field joined by a line break.
    const std::vector<std::string> want = {
        "1", "3", "1", "0", "8", "12", "0", "0", "Ada Card", Narrow(shownStreet), "Lyon", "Ot", "FR",
        Narrow(CARD), "69001", f[15], "", "", "", "", "", Narrow(CODE)};
    EXPECT_EQ(f, want);
    EXPECT_EQ(f[15].size(), 7u) << "expiry " << f[15];
    EXPECT_EQ(f[15][2], '/');
    // The block decrypts to "number:code"; the clear field holds at most 4.
    const std::vector<std::string> sent = ReportsOf("54:");
    ASSERT_EQ(sent.size(), 1u);
    const std::string plain = Narrow(CARD) + ":" + Narrow(CODE);
    EXPECT_NE(sent[0].find(plain), std::string::npos);
    const std::vector<std::string> clear = ReportsOf("checkout-clear:");
    ASSERT_EQ(clear.size(), 1u);
    // 15 is the length of "checkout-clear:", so what is left is the field's content.
    EXPECT_LE(clear[0].size() - 15, 4u) << clear[0];
    // The confirmation shows the order number.
    TArray<wchar_t> coded;
    FrameSendMessage(FrameGetChild(Child(STORE_CHILD_CONFIRM), STORE_CONFIRM_CHILD_ORDER), CTLTEXT_MSG_GET_CODED_TEXT,
                     nullptr, &coded);
    // The text is used as a string below, so it must not be empty.
    ASSERT_GT(coded.Count(), 0u);
    EXPECT_EQ(std::wstring(coded.Ptr()),
              std::wstring(TextEncode(STORE_CONFIRM_TEXT_ORDER, {{TEXT_PARAM_STR1, L"4711"}})));

    // Afterwards: the card fields are empty, and nothing but the block holds
    // the card's digits.
    for (uint32_t code : {STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE, STORE_CARD_CHILD_ISSUE})
        EXPECT_EQ(Text(EditOf(card, code)), L"") << code;
    const std::string digits = Narrow(CARD);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.second.find(CARD), std::wstring::npos) << Narrow(line.second);
        // The first eight digits are searched for as well, which also catches a number that was
        // cut short.
        EXPECT_EQ(line.second.find(std::wstring(CARD).substr(0, 8)), std::wstring::npos) << Narrow(line.second);
    }
    for (const std::string& report : ReportsOf("")) {
        if (report.rfind("checkout:", 0) == 0)
            continue;  // the server's reading of the decrypted block
        std::string rest = report;
        // Takes out one occurrence of the expected block text. A second copy of the number in the
        // same message would stay in the rest and fail the check.
        const size_t block = rest.find(plain);
        if (block != std::string::npos)
            rest.erase(block, plain.size());
        EXPECT_EQ(rest.find(digits.substr(0, 8)), std::string::npos) << report;
        // The code is looked for in the purchase message alone; four digits could turn up by
        // chance in the bytes of others.
        if (report.rfind("54:", 0) == 0) {
            EXPECT_EQ(rest.find(Narrow(CODE)), std::string::npos) << report;
        }
    }
    // The record file: the card fields' characters are masked.
    ASSERT_TRUE(EventRecorderSave(&context->recorder, recordPath.c_str()));
    context->recordFilename[0] = 0;
    // The file layer finishes its writes a moment after the close.
    FILE* file = nullptr;
    // Tries for up to 100 times 50 ms, about 5 s, before giving up.
    for (int tries = 0; !file && tries < 100; ++tries) {
        file = _wfopen(recordPath.c_str(), L"rb");
        if (!file)
            ThreadSleep(50);
    }
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes;
    // An int, so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = fgetc(file)) != EOF;)
        bytes.push_back((uint8_t)c);
    fclose(file);
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = cursor + bytes.size();
    uint32_t build = 0;
    ASSERT_TRUE(EventReadFileHeader(&cursor, end, &build));
    std::string typed;
    // EventParseRecord moves the cursor past each record. A null result ends the test, so a
    // damaged file can neither be read through a null pointer nor keep the loop going.
    while (cursor < end) {
        uint32_t id = 0, size = 0;
        bool source = false;
        const void* payload = EventParseRecord(&cursor, end, &id, &size, &source);
        ASSERT_NE(payload, nullptr);
        if (id == EVENT_CHAR) {
            EventKey key;
            // Copied out because a payload can start at any offset in the byte buffer and need not
            // be aligned for EventKey.
            memcpy(&key, payload, sizeof(key));
            typed += (char)key.code;
        }
    }
    // These two show that typing was recorded at all; without them the two searches that must find
    // nothing would also pass on an empty record.
    EXPECT_NE(typed.find("Ada Card"), std::string::npos) << typed;
    EXPECT_NE(typed.find("69001"), std::string::npos) << typed;
    EXPECT_EQ(typed.find(digits.substr(0, 4)), std::string::npos) << typed;
    EXPECT_EQ(typed.find(Narrow(CODE)), std::string::npos) << typed;
    // 16 digits of the number, 4 of the code and 2 of the issue number give 22 masked characters
    // in one run.
    EXPECT_NE(typed.find(std::string(16 + 4 + 2, '*')), std::string::npos) << typed;
}

// 600 s without a change: the checkout has expired, the message box says so
// and its dismissal closes the store.
TEST_F(StoreCheckoutLiveTest, Expiry) {
    Open(L"checkout 1");
    ToCheckout();
    IFrameRunTimers(1.0f);
    ASSERT_TRUE(WaitFor([&] { return (Flags() & STORE_CHECKOUT_FLAG_SUBTOTAL) != 0; }));
    // After 599 s the message box must not exist yet; another 1.5 s make 600.5 s, past
    // STORE_CHECKOUT_EXPIRY_SECONDS.
    IFrameRunTimers(599.0f);
    EXPECT_EQ(Child(STORE_CHILD_CHECKOUT_MESSAGE), 0u);
    IFrameRunTimers(1.5f);
    const uint32_t message = Child(STORE_CHILD_CHECKOUT_MESSAGE);
    ASSERT_NE(message, 0u);
    FrameNotifyParent(message, 10, nullptr, nullptr);
    // Compares the whole list, so a second notification from the store would fail the test too.
    EXPECT_EQ(s_checkoutLiveNotices, std::vector<uint32_t>{STORE_NOTIFY_CLOSED});
}

// Without a store account: a new one, personal data then login data, as
// the server decodes the creation; then the checkout.
TEST_F(StoreCheckoutLiveTest, NewStoreAccount) {
    Open(L"storeaccount");
    ToCheckout();
    ASSERT_TRUE(Shown(STORE_CHILD_LINK_EXISTING));
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    Click(FrameGetChild(link, STORE_LINK_CHILD_CREATE));
    ASSERT_TRUE(Shown(STORE_CHILD_BTN_NEXT));
    FrameNotifyParent(Child(STORE_CHILD_BTN_NEXT), 6, nullptr, nullptr);
    ASSERT_TRUE(Shown(STORE_CHILD_CREATE_NEW));
    const uint32_t fresh = Child(STORE_CHILD_CREATE_NEW);
    Type(EditOf(fresh, STORE_NEW_CHILD_FIRST_NAME), L"Ada");
    Type(EditOf(fresh, STORE_NEW_CHILD_SECOND_NAME), L"Lovelace");
    Choose(FrameGetChild(fresh, STORE_NEW_CHILD_YEAR), 1990);
    Choose(FrameGetChild(fresh, STORE_NEW_CHILD_MONTH), 12);
    Choose(FrameGetChild(fresh, STORE_NEW_CHILD_DAY), 10);
    Click(FrameGetChild(fresh, STORE_NEW_CHILD_CHOICE1));
    Type(EditOf(fresh, STORE_NEW_CHILD_STREET), L"1 Main Street");
    Type(EditOf(fresh, STORE_NEW_CHILD_CITY), L"Springfield");
    Type(EditOf(fresh, STORE_NEW_CHILD_POSTAL), L"62701");
    Choose(FrameGetChild(fresh, STORE_NEW_CHILD_COUNTRY), STORE_CODE_US);
    // The lists hold codes as numbers, which StoreCodeValue makes from the letters. The server
    // reads them as text again, "IL" and "US".
    Choose(FrameGetChild(fresh, STORE_NEW_CHILD_STATE), StoreCodeValue(L"IL"));
    Type(EditOf(fresh, STORE_NEW_CHILD_PHONE), L"+1 217 555 0100");
    Type(EditOf(fresh, STORE_NEW_CHILD_EMAIL), L"ada@example.test");
    ASSERT_TRUE(Shown(STORE_CHILD_BTN_NEXT));
    FrameNotifyParent(Child(STORE_CHILD_BTN_NEXT), 6, nullptr, nullptr);
    ASSERT_TRUE(Shown(STORE_CHILD_CREATE_LOGIN));
    const uint32_t login = Child(STORE_CHILD_CREATE_LOGIN);
    Type(EditOf(login, STORE_LOGIN_CHILD_NAME), L"adalove");
    Type(EditOf(login, STORE_LOGIN_CHILD_PASSWORD), L"Secret12");
    // Both password fields get the same text; the server receives it once.
    Type(EditOf(login, STORE_LOGIN_CHILD_AGAIN), L"Secret12");
    Type(EditOf(login, STORE_LOGIN_CHILD_FURTHER1), L"Engines");
    Type(EditOf(login, STORE_LOGIN_CHILD_FURTHER2), L"Babbage");
    ASSERT_TRUE(Shown(STORE_CHILD_NEW_NEXT));
    FrameNotifyParent(Child(STORE_CHILD_NEW_NEXT), 6, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Shown(STORE_CHILD_CHECKOUT); }));
    const std::vector<std::string> account = ReportsOf("account:");
    ASSERT_EQ(account.size(), 1u);
    // The server's order differs from the typing order: birth date and login data come before name
    // and address. The empty strings are fields this test leaves blank.
    const std::vector<std::string> want = {
        "1990", "12", "10", "1", "0", "adalove", "Secret12", "Engines", "Babbage", "Ada", "Lovelace",
        "1 Main Street", "", "Springfield", "IL", "", "US", "", "62701", "+1 217 555 0100", "ada@example.test"};
    EXPECT_EQ(SplitBar(account[0].substr(8)), want);
    EXPECT_EQ(Text(EditOf(login, STORE_LOGIN_CHILD_PASSWORD)), L"");
    EXPECT_EQ(Text(EditOf(login, STORE_LOGIN_CHILD_AGAIN)), L"");
}

// Logging in to an existing store account: the server gets the name and
// the password; the password field is empty after the submission.
TEST_F(StoreCheckoutLiveTest, Login) {
    Open(L"storeaccount");
    ToCheckout();
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    ASSERT_NE(link, 0u);
    Click(FrameGetChild(link, STORE_LINK_CHILD_LOGIN));
    Type(EditOf(link, STORE_LINK_CHILD_NAME), L"adalove");
    Type(EditOf(link, STORE_LINK_CHILD_PASSWORD), L"Secret12");
    ASSERT_TRUE(Shown(STORE_CHILD_LOGIN_NEXT));
    FrameNotifyParent(Child(STORE_CHILD_LOGIN_NEXT), 6, nullptr, nullptr);
    // Checked straight after the notification, before waiting for the server: the field is emptied
    // by the submission itself and not by the reply.
    EXPECT_EQ(Text(EditOf(link, STORE_LINK_CHILD_PASSWORD)), L"");
    ASSERT_TRUE(WaitFor([&] { return Shown(STORE_CHILD_CHECKOUT); }));
    EXPECT_EQ(ReportsOf("login:"), std::vector<std::string>{"login:adalove|Secret12"});
}

}  // namespace
