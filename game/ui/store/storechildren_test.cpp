// The store frame's own small children (buttons, logo, top bar, warning,
// the page frame pushed onto its pages) and the controls its pages share
// (skinned button, price text, totals box, product flight), in the root
// frame.
#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeprice.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/recsnddev.h"

namespace {

std::vector<uint32_t> s_storeChildNotices;

int StoreChildHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        s_storeChildNotices.push_back(static_cast<const FrameMsgNotify*>(param)->notifyId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The auth server's calls are recorded nowhere: the pages are the store's
// own (pageProc null).
const StoreFrameTestHooks STORE_CHILD_FRAME_HOOKS = IStoreFrameQuietHooks();

// The coded text of a text or a multi-line text (the price text).
std::wstring StoreChildCodedText(uint32_t frame) {
    TArray<wchar_t> text;
    if (FrameHasClass(frame, CtlTextMlProc))
        CtlTextMlGetCodedText(frame, &text);
    else
        CtlTextGetCodedText(frame, &text);
    return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
}

class StoreChildrenTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_storeChildNotices.clear();
        IStoreFrameSetTestHooks(&STORE_CHILD_FRAME_HOOKS);
        m_host = FrameCreate(m_root, 0, 91, StoreChildHostProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrameDestroy(m_host);
        IStoreFrameSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    // A store frame on its start page (or promotion page).
    uint32_t OpenStore(uint32_t openOnPromo) { return storetest::OpenStore(m_host, 0, openOnPromo); }

    uint32_t m_host = 0;
};

// The store frame's buttons, logo, top bar and warning are its own classes
// with their styles and texts; the pages get the page frame pushed on.
TEST_F(StoreChildrenTest, TheStoreFramesChildren) {
    const uint32_t store = OpenStore(1);
    const uint32_t logo = FrameGetChild(store, STORE_CHILD_LOGO);
    ASSERT_NE(logo, 0u);
    EXPECT_TRUE(FrameHasClass(logo, StoreLogoProc));
    EXPECT_EQ(StoreChildCodedText(FrameGetChild(logo, 0)), std::wstring(TextEncodeId(33141)));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(store, STORE_CHILD_TOP_BAR), StoreTopBarProc));

    // A click on the logo leads back from the promotion page, with the click.
    {
        vhtest::SndCallRecorder sound;
        FrameMsgMouse down = {0, 0, 5.0f, 5.0f, 1, 1, 0};
        IFrameSend(FrameFromId(logo), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        EXPECT_EQ(sound.Count(L"SndPlay(175330, 8258)"), 1u);
    }
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_PROMO)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_START_PAGE)));

    // A category page: its Back button and the warning.
    FrameBroadcastMessage(STORE_MSG_SHOW_CATEGORY, (void*)0, nullptr);
    const uint32_t back = FrameGetChild(store, STORE_CHILD_BTN_SHOP_PREV);
    ASSERT_NE(back, 0u);
    EXPECT_TRUE(FrameHasClass(back, UiCtlBtnProc));
    EXPECT_EQ(FrameTestStyles(back, 0x2000 | 0x20000 | 0x4000), 0x2000u | 0x20000u);
    const uint32_t warning = FrameGetChild(store, STORE_CHILD_WARNING);
    EXPECT_TRUE(FrameHasClass(warning, CtlTextProc));
    EXPECT_EQ(StoreChildCodedText(warning), std::wstring(TextEncodeId(40542)));

    // Checkout: its Next button, and the page frame on the page (insets 5).
    StoreCart* cart = nullptr;
    FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_NE(cart, nullptr);
    StoreCartAdd(cart, 19);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    const uint32_t next = FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT);
    EXPECT_EQ(FrameTestStyles(next, 0x2000 | 0x20000 | 0x4000), 0x4000u | 0x20000u);
    const uint32_t checkout = FrameGetChild(store, STORE_CHILD_CHECKOUT);
    EXPECT_TRUE(FrameHasClass(checkout, StorePageFrameProc));
    FrameInsets insets = {-1, -1, -1, -1};
    IFrameSend(FrameFromId(checkout), FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_EQ(std::vector<float>({insets.left, insets.bottom, insets.right, insets.top}),
              std::vector<float>({5, 5, 5, 5}));
    // The pages without the page frame do not get it.
    EXPECT_FALSE(FrameHasClass(FrameGetChild(store, STORE_CHILD_NAV_BAR), StorePageFrameProc));
    FrameDestroy(store);
}

// The skinned button: a press, by the mouse or by message, notifies 6 and
// clicks; its text is grey while disabled; glowing follows the pre-render.
TEST_F(StoreChildrenTest, SkinnedButton) {
    const uint32_t button = FrameCreate(m_host, STORE_BUTTON_STYLE_WIDE, 7, StoreButtonProc,
                                        const_cast<wchar_t*>(TextEncodeId(28)), nullptr);
    const uint32_t label = FrameGetChild(button, 0);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(StoreChildCodedText(label), std::wstring(TextEncodeId(28)));
    s_storeChildNotices.clear();
    {
        vhtest::SndCallRecorder sound;
        FrameMsgMouse down = {0, 0, 1.0f, 1.0f, 1, 1, 0};
        IFrameSend(FrameFromId(button), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        FrameSendMessage(button, STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
        down.button = 1;  // another mouse button does nothing
        IFrameSend(FrameFromId(button), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        EXPECT_EQ(sound.Count(L"SndPlay(175330, 8258)"), 2u);
    }
    EXPECT_EQ(s_storeChildNotices, (std::vector<uint32_t>{STORE_BUTTON_NOTIFY_PRESSED, STORE_BUTTON_NOTIFY_PRESSED}));

    GrColor colour = {};
    FrameEnable(button, 0);
    FrameSendMessage(label, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour.argb, 0xFF808080u);
    FrameEnable(button, 1);
    FrameSendMessage(label, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour.argb, 0xFFDCDCDCu);
    FrameDestroy(button);
}

// The price text shows the price record's text from its creation and from
// message 78; the totals box shows rows 1 and 5 only when the others are 0.
TEST_F(StoreChildrenTest, PriceTextAndTotalsBox) {
    StorePriceRecord price = {{0, 0, 4.5f, 0}, 2, 0};
    const uint32_t text = FrameCreate(m_host, 0, 8, StorePriceTextProc, &price, nullptr);
    const std::wstring first = StorePriceFormat(price);
    EXPECT_EQ(StoreChildCodedText(text), first);
    price = {{0, 4.5f, 0, 0}, 1, 9.0f};
    FrameSendMessage(text, STORE_PRICE_MSG_SET, &price, nullptr);
    EXPECT_EQ(StoreChildCodedText(text), std::wstring(StorePriceFormat(price)));
    // A record of no currency the store knows changes nothing.
    const std::wstring before = StoreChildCodedText(text);
    price.currency = 9;
    FrameSendMessage(text, STORE_PRICE_MSG_SET, &price, nullptr);
    EXPECT_EQ(StoreChildCodedText(text), before);

    const uint32_t box = FrameCreate(m_host, 0, 9, StoreTotalsBoxProc, nullptr, nullptr);
    struct TotalsCase {
        float values[5];  // the floats at bytes 16 to 32
        bool shown[5];    // rows 1 to 5
    } cases[] = {
        {{12.5f, 0, 0, 0, 12.5f}, {true, false, false, false, true}},
        {{12.5f, 1.5f, 0, 2.0f, 16.0f}, {true, true, false, true, true}},
        {{0, 0, 3.0f, 0, 0}, {true, false, true, false, true}},
    };
    for (const TotalsCase& c : cases) {
        StorePurchaseMsg record = {};
        record.currency = 1;
        memcpy(reinterpret_cast<uint8_t*>(&record) + 16, c.values, sizeof(c.values));
        FrameSendMessage(box, STORE_TOTALS_MSG_SET, &record, nullptr);
        for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
            const StoreTotalsRow& r = s_storeTotalsRows[row];
            EXPECT_EQ(FrameIsShown(FrameGetChild(box, r.valueChild)), c.shown[row]) << row;
            EXPECT_EQ(FrameIsShown(FrameGetChild(box, r.labelChild)), c.shown[row]) << row;
            StorePriceRecord expected = {};
            expected.currency = 1;
            expected.price[1] = c.values[row];
            EXPECT_EQ(StoreChildCodedText(FrameGetChild(box, r.valueChild)),
                      std::wstring(StorePriceFormat(expected)))
                << row;
        }
    }
    EXPECT_EQ(StoreChildCodedText(FrameGetChild(box, 7)), std::wstring(TextEncodeId(0x8840)));
    FrameDestroy(box);
    FrameDestroy(text);
}

// The product flight follows its path on the pre-render's clock and fades
// out, taking itself away, once it is nearly there.
TEST_F(StoreChildrenTest, ProductFlight) {
    StoreFlightParam param = {200541, 100.0f, 50.0f, 80.0f, 60.0f, 400.0f, 300.0f, 0, 20.0f};
    const uint32_t flight = FrameCreate(m_host, 0, 10, StoreProductFlightProc, &param, nullptr);
    MathSmoothDampValue progress = {0.25f, 0.0f, 1.0f, 0.0f};
    bool fading = false;
    for (int step = 0; step < 40 && !fading; ++step) {
        FrameMsgPreRender render = {0.05f};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &render, nullptr);
        MathSmoothDamp(&progress, 0.05f);
        float rect[4];
        StoreFlightRect(param, progress.value, rect);
        FrameLayoutPass();
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(flight, &pos, &size, nullptr, nullptr);
        EXPECT_NEAR(pos.x, rect[0], 0.01f) << step;
        EXPECT_NEAR(pos.y, rect[1], 0.01f) << step;
        EXPECT_NEAR(size.width, rect[2] - rect[0], 0.01f) << step;
        EXPECT_NEAR(size.height, rect[3] - rect[1], 0.01f) << step;
        fading = progress.value > STORE_FLIGHT_FADE_AT;
    }
    EXPECT_TRUE(fading);
}

// The notice line's icon: the missing mark (image 3) while its requirement
// is missing, the met one (image 1) once it is met; the badge's text by its
// parameter.
TEST_F(StoreChildrenTest, NoticeLineAndBadge) {
    const uint32_t line = FrameCreate(m_host, 0, 11, StoreNoticeLineProc, (void*)36300, nullptr);
    const uint32_t icon = FrameGetChild(line, 0);
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(StoreChildCodedText(FrameGetChild(line, 1)), std::wstring(TextEncodeId(36300)));
    FrameSendMessage(line, STORE_NOTICE_MSG_SET, (void*)1, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(icon), 3u);
    FrameSendMessage(line, STORE_NOTICE_MSG_SET, nullptr, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(icon), 1u);
    for (uint32_t which : {0u, 1u}) {
        const uint32_t badge = FrameCreate(m_host, 0, 12 + which, StoreBadgeProc, (void*)(uintptr_t)which, nullptr);
        EXPECT_EQ(StoreChildCodedText(FrameGetChild(badge, 0)), std::wstring(TextEncodeId(which ? 0x13A8A : 0x15820)));
    }
}

}  // namespace
