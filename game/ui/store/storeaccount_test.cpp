// The account pages and the confirmation page in the root frame: the link
// page's choice, completeness, login record and emptied password; the
// personal-data page's requirement bits (names, age, address, phone
// cleaning, e-mail) and record; the login-data page's rules and emptied
// passwords; the confirmation's order line and its two buttons.
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storeforms.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// Drives four store pages under a host frame that stands in for the store frame. A test creates
// one page through Make, types into its fields character by character or sends the notifications
// its lists and buttons would send, and then checks what the page reports. Reports come back by
// two ways: notifications to the host, collected here in order of arrival, and answers to messages
// that fetch the requirement bits or fill a record. Notification 6 carries completeness as 0 or 1.
// The fixture empties the list before the page exists, so a test may compare it as a whole.
std::vector<std::pair<uint32_t, uintptr_t>> s_accountNotices;  // {notification, param}

// Records only notifications from FRAME_NOTIFY_EX upward, with the param kept as a plain number
// because the pages pass small values in it. Lower ones are answered with 1 but not recorded, so
// they never disturb the expected lists. Other messages get the default handling.
int StoreAccountHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId >= FRAME_NOTIFY_EX)
            s_accountNotices.push_back({n->notifyId, (uintptr_t)n->param});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class StoreAccountTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_accountNotices.clear();
        // The base SetUp has to run first, since the host is created under its root frame.
        m_host = FrameCreate(m_root, 0, 94, StoreAccountHostProc, nullptr, nullptr);
    }
    void TearDown() override {
        // The host goes before the base fixture takes down the root that is its parent.
        FrameDestroy(m_host);
        UiRootFrameTest::TearDown();
    }
    // The child code is the one the page has in the store frame. The caller keeps the returned id
    // and destroys the page at the end of its test.
    uint32_t Make(uint32_t code, FrameProc proc) {
        const uint32_t page = FrameCreate(m_host, 0, code, proc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {800, 600});
        return page;
    }
    // A field is a frame of its own whose child 0 is the edit control. Enabling is checked on the
    // field, while text and focus belong to the edit.
    static uint32_t EditOf(uint32_t page, uint32_t code) { return FrameGetChild(FrameGetChild(page, code), 0); }
    // Sends one character message per letter, so length limits and filters act as they do on real
    // typing. Existing text is kept: "ada@example" followed by ".test" gives the whole address.
    static void Type(uint32_t edit, const std::wstring& text) {
        FrameSetFocus(edit);
        for (wchar_t c : text) {
            FrameMsgKey key = {(uint32_t)c, 0, 0};
            IFrameSend(FrameFromId(edit), FRAME_MSG_CHAR, &key, nullptr);
        }
    }
    static void Retype(uint32_t edit, const std::wstring& text) {
        CtlEditSetText(edit, L"");
        Type(edit, text);
    }
    static std::wstring Text(uint32_t edit) {
        wchar_t text[300] = {};
        CtlEditGetText(edit, text, 300);
        return text;
    }
    // Looks up the row that holds the value, because the list works with row indices. The
    // selection is set before the parent is notified, so the page finds the new row when it
    // reacts. A value that is not in the list ends only this helper, and the test goes on with a
    // recorded failure.
    static void Choose(uint32_t list, uint32_t value) {
        const uint32_t index = StoreFindListValue(list, value);
        ASSERT_NE(index, 0xFFFFFFFFu);
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, (void*)(uintptr_t)index, nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void*)(uintptr_t)index, nullptr);
    }
    static uint32_t Bits(uint32_t page) {
        // Starts with all bits set, so a page that does not answer cannot pass for one with no
        // requirement met.
        uint32_t bits = 0xFFFFFFFF;
        FrameSendMessage(page, STORE_ACCOUNT_MSG_GET_BITS, nullptr, &bits);
        return bits;
    }
    // Sets the checked state first, as the page may read it while handling the notification.
    static void Click(uint32_t button) {
        CtlBtnSetChecked(button, 1);
        FrameNotifyParent(button, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    }
    uint32_t m_host = 0;
};

TEST_F(StoreAccountTest, LinkPage) {
    const uint32_t page = Make(STORE_CHILD_LINK_EXISTING, StoreLinkPageProc);
    const uint32_t name = FrameGetChild(page, STORE_LINK_CHILD_NAME);
    const uint32_t password = FrameGetChild(page, STORE_LINK_CHILD_PASSWORD);
    // With neither button chosen yet, both fields are closed.
    EXPECT_FALSE(FrameIsEnabled(name));
    EXPECT_FALSE(FrameIsEnabled(password));
    // Logging in: the fields open, the focus goes to the name.
    Click(FrameGetChild(page, STORE_LINK_CHILD_LOGIN));
    EXPECT_TRUE(FrameIsEnabled(name));
    EXPECT_EQ(FrameGetFocus(), EditOf(page, STORE_LINK_CHILD_NAME));
    // Stops here if fewer than two notices came, as the next lines index into the list. The
    // choice, 7 with 1 for logging in, must arrive before the completeness, 6 with 0 for the empty
    // fields.
    ASSERT_GE(s_accountNotices.size(), 2u);
    EXPECT_EQ(s_accountNotices[0], (std::pair<uint32_t, uintptr_t>{7, 1}));
    EXPECT_EQ(s_accountNotices[1], (std::pair<uint32_t, uintptr_t>{6, 0}));
    Type(EditOf(page, STORE_LINK_CHILD_NAME), L"storeuser");
    // A name alone is not complete; the password below turns the report to 1.
    EXPECT_EQ(s_accountNotices.back(), (std::pair<uint32_t, uintptr_t>{6, 0}));
    Type(EditOf(page, STORE_LINK_CHILD_PASSWORD), L"pw1");
    EXPECT_EQ(s_accountNotices.back(), (std::pair<uint32_t, uintptr_t>{6, 1}));
    // The record; the password is emptied after it.
    StoreLoginRecord record = {};
    FrameSendMessage(page, STORE_LINK_MSG_FILL, nullptr, &record);
    EXPECT_STREQ(record.name, L"storeuser");
    EXPECT_STREQ(record.password, L"pw1");
    EXPECT_EQ(Text(EditOf(page, STORE_LINK_CHILD_PASSWORD)), L"");
    // Emptying the password makes the page incomplete again, and the host must be told.
    EXPECT_EQ(s_accountNotices.back(), (std::pair<uint32_t, uintptr_t>{6, 0}));
    // The name field takes what the record holds.
    Retype(EditOf(page, STORE_LINK_CHILD_NAME), std::wstring(50, L'n'));
    // One place of the record's array is for the terminating zero, so 50 typed characters are cut
    // to the array size less one.
    EXPECT_EQ(Text(EditOf(page, STORE_LINK_CHILD_NAME)).size(), STORE_LOGIN_NAME_CHARS - 1);
    Type(EditOf(page, STORE_LINK_CHILD_PASSWORD), std::wstring(20, L'p'));
    EXPECT_EQ(Text(EditOf(page, STORE_LINK_CHILD_PASSWORD)).size(), STORE_LOGIN_PASSWORD_CHARS - 1);
    FrameSendMessage(page, STORE_LINK_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(Text(EditOf(page, STORE_LINK_CHILD_PASSWORD)), L"");
    // A new account: the fields close, the focus leaves them.
    s_accountNotices.clear();
    Click(FrameGetChild(page, STORE_LINK_CHILD_CREATE));
    EXPECT_FALSE(FrameIsEnabled(name));
    EXPECT_NE(FrameGetFocus(), EditOf(page, STORE_LINK_CHILD_NAME));
    // Exactly one notice is expected: the choice with 0 for a new account, and no completeness
    // report beside it.
    EXPECT_EQ(s_accountNotices, (std::vector<std::pair<uint32_t, uintptr_t>>{{7, 0}}));
    // Showing the account pages again must not reopen the fields while a new account is chosen.
    FrameBroadcastMessage(STORE_MSG_ACCOUNT_SHOWN, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(name));
    FrameDestroy(page);
}

TEST_F(StoreAccountTest, PersonalDataPage) {
    const uint32_t page = Make(STORE_CHILD_CREATE_NEW, StoreCreateNewPageProc);
    EXPECT_EQ(Bits(page), 0u);
    Type(EditOf(page, STORE_NEW_CHILD_FIRST_NAME), L"Ada");
    // The names bit needs both names, so the first one alone leaves it clear.
    EXPECT_EQ(Bits(page), 0u);
    Type(EditOf(page, STORE_NEW_CHILD_SECOND_NAME), L"Lovelace");
    EXPECT_EQ(Bits(page), (uint32_t)STORE_NEW_BIT_NAMES);
    // Born in 1990: old enough.
    Choose(FrameGetChild(page, STORE_NEW_CHILD_YEAR), 1990);
    EXPECT_EQ(Bits(page) & STORE_NEW_BIT_AGE, 0u) << "month and day still missing";
    Choose(FrameGetChild(page, STORE_NEW_CHILD_MONTH), 12);
    Choose(FrameGetChild(page, STORE_NEW_CHILD_DAY), 10);
    EXPECT_NE(Bits(page) & STORE_NEW_BIT_AGE, 0u);
    // The address, in the United States with the state "Ot" and a region.
    Type(EditOf(page, STORE_NEW_CHILD_STREET), L"1 Main Street");
    Type(EditOf(page, STORE_NEW_CHILD_CITY), L"Hagatna");
    Type(EditOf(page, STORE_NEW_CHILD_POSTAL), L"96910");
    EXPECT_EQ(Bits(page) & STORE_NEW_BIT_ADDRESS, 0u) << "no country chosen";
    // The state list is hidden until the country is the United States.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_STATE)));
    Choose(FrameGetChild(page, STORE_NEW_CHILD_COUNTRY), STORE_CODE_US);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_STATE)));
    // Choosing the country completes the address without a choice in the state list by the test.
    EXPECT_NE(Bits(page) & STORE_NEW_BIT_ADDRESS, 0u);
    Choose(FrameGetChild(page, STORE_NEW_CHILD_STATE), STORE_CODE_OTHER);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_REGION)));
    // The state "Ot" makes the region a required field, so an address that was complete a moment
    // ago no longer is.
    EXPECT_EQ(Bits(page) & STORE_NEW_BIT_ADDRESS, 0u);
    Type(EditOf(page, STORE_NEW_CHILD_REGION), L"Guam");
    EXPECT_NE(Bits(page) & STORE_NEW_BIT_ADDRESS, 0u);
    // The phone: letters other than X and x go at once; nine digits count.
    const uint32_t phone = EditOf(page, STORE_NEW_CHILD_PHONE);
    Type(phone, L"+1 (67) 55a5-12b");
    // The a and the b are dropped while signs, spaces and brackets stay. The digits left are 1, 6,
    // 7, 5, 5, 5, 1 and 2, one short of the nine required.
    EXPECT_EQ(Text(phone), L"+1 (67) 555-12");
    EXPECT_EQ(Bits(page) & STORE_NEW_BIT_PHONE, 0u) << "eight digits";
    Type(phone, L"3");
    EXPECT_NE(Bits(page) & STORE_NEW_BIT_PHONE, 0u);
    // The e-mail address.
    Type(EditOf(page, STORE_NEW_CHILD_EMAIL), L"ada@example");
    // A domain without a dot is not enough; adding ".test" meets the last open requirement and
    // gives all five bits, 31.
    EXPECT_EQ(Bits(page) & STORE_NEW_BIT_EMAIL, 0u);
    Type(EditOf(page, STORE_NEW_CHILD_EMAIL), L".test");
    EXPECT_EQ(Bits(page), (uint32_t)STORE_NEW_COMPLETE);
    EXPECT_EQ(s_accountNotices.back(), (std::pair<uint32_t, uintptr_t>{6, 1}));
    // The markers follow the bits.
    Click(FrameGetChild(page, STORE_NEW_CHILD_CHOICE1));
    auto record = std::make_unique<StoreAccountRecord>();
    // Zeroed so that a text the page leaves alone reads as empty in the comparisons.
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(page, STORE_ACCOUNT_MSG_FILL, nullptr, record.get());
    EXPECT_EQ(record->birthYear, 1990u);
    EXPECT_EQ(record->birthMonth, 12u);
    EXPECT_EQ(record->birthDay, 10u);
    EXPECT_EQ(record->choice, 1u);
    EXPECT_STREQ(record->firstName, L"Ada");
    EXPECT_STREQ(record->secondName, L"Lovelace");
    EXPECT_STREQ(record->stateCode, L"Ot");
    EXPECT_STREQ(record->region, L"Guam");
    EXPECT_STREQ(record->countryCode, L"US");
    EXPECT_STREQ(record->otherCountry, L"");
    EXPECT_STREQ(record->phone, L"+1 (67) 555-123");
    EXPECT_STREQ(record->email, L"ada@example.test");
    // A country other than "US" gives "Ot" and no region.
    Choose(FrameGetChild(page, STORE_NEW_CHILD_COUNTRY), StoreCodeValue(L"CA"));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_REGION)));
    // Cleared again, or "Guam" from the first fill could remain and hide what this fill does with
    // the region.
    memset(record.get(), 0, sizeof(*record));
    FrameSendMessage(page, STORE_ACCOUNT_MSG_FILL, nullptr, record.get());
    EXPECT_STREQ(record->stateCode, L"Ot");
    EXPECT_STREQ(record->countryCode, L"CA");
    EXPECT_STREQ(record->region, L"");
    // Fields keep within the record: 27 characters of a name.
    Retype(EditOf(page, STORE_NEW_CHILD_FIRST_NAME), std::wstring(40, L'f'));
    EXPECT_EQ(Text(EditOf(page, STORE_NEW_CHILD_FIRST_NAME)).size(), 27u);
    FrameDestroy(page);
}

TEST_F(StoreAccountTest, LoginDataPage) {
    const uint32_t page = Make(STORE_CHILD_CREATE_LOGIN, StoreCreateLoginPageProc);
    Type(EditOf(page, STORE_LOGIN_CHILD_NAME), L"1abcd");
    // This name and the next both have five characters, so the leading digit is what makes this
    // one fail.
    EXPECT_EQ(Bits(page), 0u);
    Retype(EditOf(page, STORE_LOGIN_CHILD_NAME), L"abcde");
    EXPECT_EQ(Bits(page), (uint32_t)STORE_LOGIN_BIT_NAME);
    Type(EditOf(page, STORE_LOGIN_CHILD_PASSWORD), L"Secret12");
    // The repeated password differs only in case and still counts as equal.
    Type(EditOf(page, STORE_LOGIN_CHILD_AGAIN), L"sECRET12");
    EXPECT_NE(Bits(page) & STORE_LOGIN_BIT_PASSWORD, 0u);
    Type(EditOf(page, STORE_LOGIN_CHILD_FURTHER1), L"abc");
    Type(EditOf(page, STORE_LOGIN_CHILD_FURTHER2), L"x");
    // Three characters in one further field and a single one in the other are enough.
    EXPECT_EQ(Bits(page), (uint32_t)STORE_LOGIN_COMPLETE);
    EXPECT_EQ(s_accountNotices.back(), (std::pair<uint32_t, uintptr_t>{6, 1}));
    // A disabled page does not judge.
    FrameEnable(page, 0);
    // Emptying a required field would clear its bit on an enabled page; here the bits must stay at
    // 7.
    Retype(EditOf(page, STORE_LOGIN_CHILD_FURTHER2), L"");
    EXPECT_EQ(Bits(page), (uint32_t)STORE_LOGIN_COMPLETE);
    FrameEnable(page, 1);
    Type(EditOf(page, STORE_LOGIN_CHILD_FURTHER2), L"y");
    auto record = std::make_unique<StoreAccountRecord>();
    memset(record.get(), 0, sizeof(*record));
    const uint32_t box = FrameGetChild(page, STORE_LOGIN_CHILD_CHECK);
    CtlBtnSetChecked(box, 1);
    FrameSendMessage(page, STORE_ACCOUNT_MSG_FILL, nullptr, record.get());
    EXPECT_STREQ(record->accountName, L"abcde");
    // The record takes the spelling of the first password field, not "sECRET12" from the second.
    EXPECT_STREQ(record->password, L"Secret12");
    EXPECT_STREQ(record->further1, L"abc");
    EXPECT_STREQ(record->further2, L"y");
    EXPECT_EQ(record->checkBox, 1u);
    // The account exists: its passwords go.
    const uint32_t opened[2] = {0, 0};
    // The event carries the two zero values by pointer, so the array has to outlive the broadcast
    // below.
    FrameMsgEventMessage done = {GC_RESULT_STORE_VALUE, 0, sizeof(opened), opened};
    IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &done, nullptr);
    EXPECT_EQ(Text(EditOf(page, STORE_LOGIN_CHILD_PASSWORD)), L"");
    EXPECT_EQ(Text(EditOf(page, STORE_LOGIN_CHILD_AGAIN)), L"");
    EXPECT_EQ(Text(EditOf(page, STORE_LOGIN_CHILD_NAME)), L"abcde");
    FrameDestroy(page);
}

TEST_F(StoreAccountTest, ConfirmationPage) {
    const uint32_t page = Make(STORE_CHILD_CONFIRM, StoreConfirmPageProc);
    StorePurchaseMsg reply = {};
    reply.currency = 2;
    // The first value of the reply is the order number shown on the page.
    reply.values[0] = 4711;
    reply.charged = 12.5f;
    FrameSendMessage(page, STORE_CONFIRM_MSG_SHOW, &reply, nullptr);
    TArray<wchar_t> coded;
    FrameSendMessage(FrameGetChild(page, STORE_CONFIRM_CHILD_ORDER), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    // Checked before the pointer is read as a string below.
    ASSERT_GT(coded.Count(), 0u);
    // Compares the coded text, not the displayed one, so the result does not depend on the wording
    // of the string table.
    EXPECT_EQ(std::wstring(coded.Ptr()),
              std::wstring(TextEncode(STORE_CONFIRM_TEXT_ORDER, {{TEXT_PARAM_STR1, L"4711"}})));
    FrameNotifyParent(FrameGetChild(page, STORE_CONFIRM_CHILD_SHOP), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(page, STORE_CONFIRM_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    // The whole list is compared, so showing the reply must have sent no notice, and each button
    // must send its own one once, in the order of the clicks.
    EXPECT_EQ(s_accountNotices, (std::vector<std::pair<uint32_t, uintptr_t>>{
                                    {STORE_CONFIRM_NOTIFY_SHOP, 0}, {STORE_CONFIRM_NOTIFY_CLOSE, 0}}));
    FrameDestroy(page);
}

}  // namespace
