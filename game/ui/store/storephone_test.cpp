// The pay-by-phone page in the root frame and in a store frame: setup with
// nothing offered, the wait text until the details reply, the service's
// pages by country, method and product (opened through a recording shell),
// hostile and failed replies, the number's entry and sending, the reset
// after the purchase, and the help popup.
#include <memory>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storephone.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/recsnddev.h"

namespace {

const wchar_t* const STORE_PHONE_CLICK = L"SndPlay(175330, 8258)";

struct PhoneCall {
    std::string kind;
    uint32_t product, flag, count;
    std::wstring number;
    bool operator==(const PhoneCall& o) const {
        return kind == o.kind && product == o.product && flag == o.flag && count == o.count && number == o.number;
    }
};
std::vector<PhoneCall> s_phoneCalls;
const StorePhoneApi s_phoneApi = {
    [](uint32_t product, uint32_t flag) { s_phoneCalls.push_back({"values", product, flag, 0, L""}); },
    [](uint32_t product, uint32_t flag, uint32_t count, const wchar_t* number) {
        s_phoneCalls.push_back({"purchase", product, flag, count, number});
    },
};

std::vector<std::wstring> s_phoneOpened;
const UrlTestHooks s_phoneUrlHooks = {[](const wchar_t* address) {
    s_phoneOpened.push_back(address);
    return true;
}};

// The broadcasts the store frame hears from the panel.
std::vector<uint32_t> s_phoneBroadcasts;
int PhoneListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_MSG_PURCHASE_WAIT) {
        s_phoneBroadcasts.push_back(hdr->msgId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

StorePhoneInfoMsg PhoneReply(uint32_t result, const char* country, const wchar_t* text1, const wchar_t* text0) {
    StorePhoneInfoMsg msg = {};
    msg.result = result;
    msg.currency = 1;
    for (uint32_t i = 0; country[i] && i < STORE_PHONE_COUNTRY_CHARS; ++i)
        msg.country[i] = (uint16_t)country[i];
    for (uint32_t i = 0; text1[i] && i < STORE_PHONE_TEXT1_CHARS; ++i)
        msg.text1[i] = (uint16_t)text1[i];
    for (uint32_t i = 0; text0[i] && i < STORE_PHONE_TEXT0_CHARS; ++i)
        msg.text0[i] = (uint16_t)text0[i];
    return msg;
}

void PhoneDeliver(const void* data, uint32_t bytes) {
    FrameMsgEventMessage message = {GC_RESULT_STORE_VALUES, 0, bytes, data};
    IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
}

std::wstring PhoneMlCoded(uint32_t frame) {
    TArray<wchar_t> text;
    CtlTextMlGetCodedText(frame, &text);
    return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
}

class StorePhoneTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_cart = std::make_unique<StoreCart>();
        m_cart->phoneProduct = 19;
        m_host = storetest::StartPageWorld(m_root, 96, m_cart.get());
        s_phoneCalls.clear();
        s_phoneOpened.clear();
        s_phoneBroadcasts.clear();
        IStorePhoneSetApi(&s_phoneApi);
        UrlSetTestHooks(&s_phoneUrlHooks);
        m_listener = FrameCreate(m_root, 0, 97, PhoneListenerProc, nullptr, nullptr);
        FrameLayoutPass();  // the root takes its size
        FrameRegisterBroadcast(m_listener, STORE_MSG_PURCHASE_WAIT);
    }
    void TearDown() override {
        FrameDestroy(m_listener);
        UrlSetTestHooks(nullptr);
        IStorePhoneSetApi(nullptr);
        storetest::StopPageWorld(m_host);
        UiRootFrameTest::TearDown();
    }
    uint32_t MakePage() {
        m_page = FrameCreate(m_host, 0, 14, StorePhonePageProc, nullptr, nullptr);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    StorePhoneState State() const {
        StorePhoneState state = {};
        FrameSendMessage(m_page, STORE_PHONE_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    static StorePhonePanelState PanelState(uint32_t panel) {
        StorePhonePanelState state = {};
        FrameSendMessage(panel, STORE_PHONE_PANEL_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    // A link of a panel pressed: the address it opened, or "" for none.
    std::wstring Open(uint32_t panel, uint32_t link) {
        s_phoneOpened.clear();
        FrameNotifyParent(FrameGetChild(panel, link), CTLTEXTML_NOTIFY_ANCHOR_CLICKED, nullptr, nullptr);
        EXPECT_LE(s_phoneOpened.size(), 1u);
        return s_phoneOpened.empty() ? std::wstring() : s_phoneOpened[0];
    }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_host = 0, m_page = 0, m_listener = 0;
};

// Nothing offered: the options hidden, method 1 asked for with flag 0 at
// creation, the page disabled behind the wait text until the reply; the
// reply brings panel 1 with the server's text.
TEST_F(StorePhoneTest, SetupWithNothingOfferedAsksForMethod1) {
    MakePage();
    const uint32_t server = StoreCartGetPhoneServerId(m_cart.get());
    EXPECT_EQ(s_phoneCalls, (std::vector<PhoneCall>{{"values", server, 0, 0, L""}}));
    EXPECT_FALSE(FrameIsShown(Child(STORE_PHONE_CHILD_OPTION0)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_PHONE_CHILD_OPTION1)));
    EXPECT_FALSE(FrameIsEnabled(m_page));
    const uint32_t wait = Child(STORE_PHONE_CHILD_WAIT);
    ASSERT_NE(wait, 0u);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(wait, &coded);
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncodeId(41250)));
    EXPECT_EQ(State().mode, 1u);
    EXPECT_EQ(State().currentItem, server);

    // Another event leaves the wait; the details reply ends it.
    FrameMsgEventMessage other = {GC_RESULT_STORE_PHONE, 0, 0, nullptr};
    IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &other, nullptr);
    EXPECT_NE(Child(STORE_PHONE_CHILD_WAIT), 0u);
    const StorePhoneInfoMsg reply = PhoneReply(0, "GB", L"61234", L"SHORTCODE");
    PhoneDeliver(&reply, sizeof(reply));
    EXPECT_EQ(Child(STORE_PHONE_CHILD_WAIT), 0u);
    EXPECT_TRUE(FrameIsEnabled(m_page));
    const uint32_t panel = Child(STORE_PHONE_CHILD_PANEL1);
    EXPECT_TRUE(FrameIsShown(panel));
    EXPECT_EQ(std::wstring(PanelState(panel).number), L"61234");
    EXPECT_EQ(PhoneMlCoded(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_INSTRUCTIONS)),
              std::wstring(TextEncode(77599, {{7, L"61234"}})));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_HELP_LINK)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_GB_NOTE)));
    EXPECT_EQ(PhoneMlCoded(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_NAME)),
              std::wstring(TextEncodeId(ConstStoreGet(19)->nameText)));
    // Choosing the same method again sends nothing.
    FrameNotifyParent(Child(STORE_PHONE_CHILD_OPTION1), 7, nullptr, nullptr);
    EXPECT_EQ(s_phoneCalls.size(), 1u);

    // The smoothers carry panel 1 towards the middle of the root.
    FramePoint before = {}, after = {};
    FrameMsgPreRender step = {0.0f};
    IFrameBroadcast(FRAME_MSG_PRE_RENDER, &step, nullptr);
    FrameLayoutPass();
    FrameGetPlacement(panel, &before, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(before.y, -1500.0f);
    step.seconds = 0.1f;
    for (int i = 0; i < 30; ++i)
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &step, nullptr);
    FrameLayoutPass();
    FrameGetPlacement(panel, &after, nullptr, nullptr, nullptr);
    FrameSize root = {};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    // The panel's client is 575 x 406 inside the page frame's insets.
    const FrameSize measured = FrameMeasure(panel, {0, 0});
    EXPECT_EQ(measured.width, 585.0f);
    EXPECT_EQ(measured.height, 416.0f);
    EXPECT_NEAR(after.x, (root.width - 585) / 2, 1.0f);
    EXPECT_NEAR(after.y, (root.height - 416) / 2, 1.0f) << "the panel comes to rest in the middle";
}

// The links by country and method: DE takes the DE column for both methods
// with "&langID=2" and hides child 4; a country that is neither keeps the
// previous one (GB the first time).
TEST_F(StorePhoneTest, ServicePagesByCountry) {
    MakePage();
    const uint32_t panel0 = Child(STORE_PHONE_CHILD_PANEL0), panel1 = Child(STORE_PHONE_CHILD_PANEL1);
    const std::wstring host = L"https://phone-payment.example/";
    const struct {
        uint32_t panel;
        const char* country;
        uint32_t expectCountry;
        bool gbNote;
        const wchar_t* query;
    } cases[] = {
        {0, "FR", 0, true, L"?PaywinID=921"},           // neither, the first time: GB
        {0, "DE", 1, false, L"?PaywinID=941&langID=2"},
        {0, "XX", 1, false, L"?PaywinID=941&langID=2"},  // neither: DE kept
        {0, "GB", 0, true, L"?PaywinID=921"},
        {1, "GB", 0, false, L"?PaywinID=911"},
        {1, "DE", 1, false, L"?PaywinID=941&langID=2"},
        {0, "DEU", 0, true, L"?PaywinID=921"},  // not "DE" as a whole: GB kept
        {0, "DE", 1, false, L"?PaywinID=941&langID=2"},
        {0, "GBR", 1, false, L"?PaywinID=941&langID=2"},  // not "GB" as a whole: DE kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        const uint32_t panel = c.panel == 0 ? panel0 : panel1;
        const StorePhoneInfoMsg reply = PhoneReply(0, c.country, L"70000", L"12345");
        FrameSendMessage(panel, STORE_PHONE_MSG_TAKE_INFO, const_cast<StorePhoneInfoMsg*>(&reply), nullptr);
        EXPECT_EQ(PanelState(panel).country, c.expectCountry);
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_GB_NOTE)), c.gbNote);
        vhtest::SndCallRecorder sound;
        EXPECT_EQ(Open(panel, STORE_PHONE_PANEL_CHILD_TERMS), host + L"terms.aspx" + c.query);
        EXPECT_EQ(Open(panel, STORE_PHONE_PANEL_CHILD_PRIVACY), host + L"privacy.aspx" + c.query);
        EXPECT_EQ(Open(panel, STORE_PHONE_PANEL_CHILD_SUPPORT), host + L"support.aspx" + c.query);
        EXPECT_EQ(sound.Count(STORE_PHONE_CLICK), 3u);
    }
    // Method 0 shows the help link and takes its own text.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel0, STORE_PHONE_PANEL_CHILD_HELP_LINK)));
    EXPECT_EQ(std::wstring(PanelState(panel0).number), L"12345");
    EXPECT_EQ(PhoneMlCoded(FrameGetChild(panel0, STORE_PHONE_PANEL_CHILD_INSTRUCTIONS)),
              std::wstring(TextEncode(63045, {{7, L"12345"}})));
}

// Every row of the column table with DE, and the cells without a number.
TEST_F(StorePhoneTest, ServicePagesByProduct) {
    MakePage();
    const uint32_t panels[2] = {Child(STORE_PHONE_CHILD_PANEL0), Child(STORE_PHONE_CHILD_PANEL1)};
    const struct {
        uint32_t row;
        const wchar_t *method0, *method1, *de;
    } rows[] = {
        {37, L"922", L"912", L"942"}, {38, L"922", L"912", L"942"}, {39, L"922", L"912", L"942"},
        {40, L"922", L"912", L"942"}, {41, L"922", L"912", L"942"}, {42, L"922", L"912", L"942"},
        {19, L"921", L"911", L"941"}, {55, L"", L"2102", L"2105"},   {49, L"", L"2122", L"2123"},
        {50, L"", L"2124", L"2125"},  {51, L"", L"2126", L"2127"},   {52, L"", L"2128", L"2129"},
        {53, L"", L"2130", L"2131"},  {3, L"", L"", L""},            {36, L"", L"", L""},
    };
    const std::wstring terms = L"https://phone-payment.example/terms.aspx?PaywinID=";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        m_cart->phoneProduct = r.row;
        const wchar_t* const byMethod[2] = {r.method0, r.method1};
        for (uint32_t m = 0; m < 2; ++m) {
            const StorePhoneInfoMsg gb = PhoneReply(0, "GB", L"1", L"1");
            FrameSendMessage(panels[m], STORE_PHONE_MSG_TAKE_INFO, const_cast<StorePhoneInfoMsg*>(&gb), nullptr);
            EXPECT_EQ(Open(panels[m], STORE_PHONE_PANEL_CHILD_TERMS),
                      *byMethod[m] ? terms + byMethod[m] : std::wstring());
            const StorePhoneInfoMsg de = PhoneReply(0, "DE", L"1", L"1");
            FrameSendMessage(panels[m], STORE_PHONE_MSG_TAKE_INFO, const_cast<StorePhoneInfoMsg*>(&de), nullptr);
            EXPECT_EQ(Open(panels[m], STORE_PHONE_PANEL_CHILD_TERMS),
                      *r.de ? terms + r.de + L"&langID=2" : std::wstring());
        }
    }
    // The host is a setting; only a secure address is taken.
    EXPECT_FALSE(StorePhoneSetServiceHost("http://pay.example"));
    EXPECT_FALSE(StorePhoneSetServiceHost(std::string(200, 'x').insert(0, "https://").c_str()));
    ASSERT_TRUE(StorePhoneSetServiceHost("https://pay.example.org"));
    m_cart->phoneProduct = 19;
    EXPECT_EQ(Open(panels[1], STORE_PHONE_PANEL_CHILD_SUPPORT),
              L"https://pay.example.org/support.aspx?PaywinID=941&langID=2");
    ASSERT_TRUE(StorePhoneSetServiceHost("https://phone-payment.example"));
}

// A record whose text fields hold no terminator: the copies stop at the
// fields' ends and the country keeps within its four characters.
TEST_F(StorePhoneTest, HostileTextFields) {
    MakePage();
    StorePhoneInfoMsg hostile;
    memset(&hostile, 0x41, sizeof(hostile));
    hostile.result = 0;
    hostile.currency = 0;
    for (uint32_t m = 0; m < 2; ++m) {
        const uint32_t panel = Child(STORE_PHONE_CHILD_PANEL0 + m);
        FrameSendMessage(panel, STORE_PHONE_MSG_TAKE_INFO, &hostile, nullptr);
        const StorePhonePanelState state = PanelState(panel);
        EXPECT_EQ(std::wstring(state.number), std::wstring(m == 0 ? 16 : 20, (wchar_t)0x4141));
        EXPECT_EQ(state.country, 0u);
    }
}

// Send is enabled only while the entry holds a character; sending waits
// the store, disables both and sends at most 17 characters (the request's
// field of 18 with its terminator); the purchase's
// end resets the entry, whatever its result.
TEST_F(StorePhoneTest, EntrySendAndReset) {
    MakePage();
    const StorePhoneInfoMsg reply = PhoneReply(0, "DE", L"70000", L"12345");
    PhoneDeliver(&reply, sizeof(reply));
    const uint32_t panel = Child(STORE_PHONE_CHILD_PANEL1);
    const uint32_t send = FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_SEND);
    const uint32_t entry = FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_ENTRY);
    EXPECT_TRUE(FrameHasClass(entry, UiCtlEditProc));
    EXPECT_FALSE(FrameIsEnabled(send));
    const std::wstring number = L"0049151234567890123456";  // 22 digits
    for (const wchar_t* text : {L"0", L"", number.c_str()}) {
        CtlEditSetText(entry, text);
        FrameNotifyParent(entry, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        EXPECT_EQ(FrameIsEnabled(send), *text != 0) << "entry \"" << text << "\"";
    }
    s_phoneCalls.clear();
    {
        vhtest::SndCallRecorder sound;
        FrameNotifyParent(send, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_EQ(sound.Count(STORE_PHONE_CLICK), 1u);
    }
    EXPECT_EQ(s_phoneBroadcasts, std::vector<uint32_t>{STORE_MSG_PURCHASE_WAIT});
    EXPECT_FALSE(FrameIsEnabled(send));
    EXPECT_FALSE(FrameIsEnabled(entry));
    const uint32_t server = StoreCartGetPhoneServerId(m_cart.get());
    EXPECT_EQ(s_phoneCalls, (std::vector<PhoneCall>{{"purchase", server, 0, 1, number.substr(0, 17)}}));

    for (uintptr_t result : {0, 1}) {
        CtlEditSetText(entry, L"123");
        FrameEnable(entry, 0);
        FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, (void*)result, nullptr);
        EXPECT_TRUE(FrameIsEnabled(entry));
        EXPECT_EQ(CtlEditGetTextLength(entry), 0u);
        EXPECT_FALSE(FrameIsEnabled(send));
    }

    // Panel 0 sends with flag 1.
    s_phoneCalls.clear();
    FrameNotifyParent(Child(STORE_PHONE_CHILD_PANEL0), 6, const_cast<wchar_t*>(L"0151"), nullptr);
    EXPECT_EQ(s_phoneCalls, (std::vector<PhoneCall>{{"purchase", server, 1, 1, L"0151"}}));
}

// The help popup opens once, carries the number text and fades out from
// its close button.
TEST_F(StorePhoneTest, HelpPopup) {
    MakePage();
    const uint32_t panel = Child(STORE_PHONE_CHILD_PANEL0);
    const StorePhoneInfoMsg reply = PhoneReply(0, "GB", L"70000", L"12345");
    FrameSendMessage(panel, STORE_PHONE_MSG_TAKE_INFO, const_cast<StorePhoneInfoMsg*>(&reply), nullptr);
    vhtest::SndCallRecorder sound;
    const uint32_t link = FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_HELP_LINK);
    FrameNotifyParent(link, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, nullptr, nullptr);
    const uint32_t help = FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_HELP);
    ASSERT_NE(help, 0u);
    FrameNotifyParent(link, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_HELP), help) << "one popup";
    EXPECT_EQ(sound.Count(STORE_PHONE_CLICK), 2u);
    EXPECT_EQ(PhoneMlCoded(FrameGetChild(help, STORE_PHONE_HELP_CHILD_NUMBER)),
              std::wstring(TextEncode(63377, {{7, L"12345"}})));
    EXPECT_TRUE(FrameHasClass(help, UiCtlDlgProc));
    FrameNotifyParent(FrameGetChild(help, STORE_PHONE_HELP_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(sound.Count(STORE_PHONE_CLICK), 3u);
}

// Through the store frame: the phone road makes the page, a failed reply
// or one with a currency out of range takes the store back with dialog 31.
TEST_F(StorePhoneTest, FailedRepliesThroughTheStore) {
    const StoreFrameTestHooks hooks = IStoreFrameQuietHooks();
    IStoreFrameSetTestHooks(&hooks);
    StorePhoneInfoMsg failed = PhoneReply(5, "GB", L"", L"");
    StorePhoneInfoMsg badCurrency = PhoneReply(0, "GB", L"1", L"1");
    badCurrency.currency = 4;
    const struct {
        const char* name;
        const void* data;
        uint32_t bytes;
        const char* log;
    } cases[] = {
        {"failed", &failed, sizeof(failed), nullptr},
        {"currency", &badCurrency, sizeof(badCurrency), "currency < NET_SHOP_CURS"},
        {"short", &failed, 40, "40 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t store = storetest::OpenStore(m_host, 0, 0);
        StoreCart* cart = nullptr;
        FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
        ASSERT_NE(cart, nullptr);
        s_phoneCalls.clear();
        StoreCartSetPhoneProduct(cart, 19);
        const uint32_t page = FrameGetChild(store, STORE_CHILD_PHONE_PAYMENT);
        ASSERT_NE(page, 0u);
        EXPECT_TRUE(FrameHasClass(page, StorePhonePageProc));
        ASSERT_FALSE(s_phoneCalls.empty());
        EXPECT_EQ(s_phoneCalls.back().flag, 0u);
        vhtest::LogCapture log;
        PhoneDeliver(c.data, c.bytes);
        if (c.log) {
            std::wstring lines;
            for (const auto& line : log.Lines())
                lines += line.second + L"\n";
            const std::string wanted(c.log);
            EXPECT_NE(lines.find(std::wstring(wanted.begin(), wanted.end())), std::wstring::npos);
        }
        EXPECT_NE(FrameGetChild(store, STORE_CHILD_ERROR_PHONE), 0u);
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_START_PAGE)));
        EXPECT_FALSE(FrameIsEnabled(page));
        FrameDestroy(store);
    }
    IStoreFrameSetTestHooks(nullptr);
}

}  // namespace
