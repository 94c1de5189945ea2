// The promotion page in the root frame and in a store opened on it: its
// texts by the cart's currency, the press of its button, the banner's
// aspect at several page sizes.
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storepromo.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/recsnddev.h"

namespace {

const wchar_t* const STORE_PROMO_CLICK = L"SndPlay(175330, 8258)";

std::wstring PromoCodedText(uint32_t frame) {
    TArray<wchar_t> text;
    CtlTextGetCodedText(frame, &text);
    return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
}

class StorePromoTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_cart = std::make_unique<StoreCart>();
        m_host = storetest::StartPageWorld(m_root, 95, m_cart.get());
    }
    void TearDown() override {
        if (m_box)
            FrameDestroy(m_box);
        storetest::StopPageWorld(m_host);
        UiRootFrameTest::TearDown();
    }
    // A page whose client area (inside the page frame's insets of 5) is
    // width x height, laid out.
    uint32_t MakePage(float width, float height) {
        if (m_box)
            FrameDestroy(m_box);
        m_box = FrameCreate(m_host, 0, 50, storetest::HostProc, nullptr, nullptr);
        FrameSetRect(m_box, {0, 0}, {width + 10, height + 10});
        const uint32_t page = FrameCreate(m_box, FRAME_STYLE_FILL_PARENT, 15, StorePromoProc, nullptr, nullptr);
        FrameLayoutPass();
        FrameSize size = {};
        FrameGetPlacement(page, nullptr, &size, nullptr, nullptr);
        EXPECT_NEAR(size.width, width + 10, 0.01f);
        EXPECT_NEAR(size.height, height + 10, 0.01f);
        return page;
    }
    static void Press(uint32_t page, uint32_t button, float x, float y) {
        FrameMsgMouse down = {button, 0, x, y, 1, 1, 0};
        IFrameSend(FrameFromId(page), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_host = 0, m_box = 0;
};

// The two priced texts follow the cart's currency at creation; the other
// texts do not.
TEST_F(StorePromoTest, TextsByCurrency) {
    const struct {
        uint32_t currency;
        uint32_t price, offer;
    } cases[] = {{0, 75240, 63731}, {1, 75240, 63731}, {2, 75241, 63732}, {3, 75242, 63733}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currency);
        m_cart->currency = c.currency;
        const uint32_t page = MakePage(800, 900);
        EXPECT_EQ(PromoCodedText(FrameGetChild(page, STORE_PROMO_CHILD_PRICE)), std::wstring(TextEncodeId(c.price)));
        EXPECT_EQ(PromoCodedText(FrameGetChild(page, STORE_PROMO_CHILD_OFFER)), std::wstring(TextEncodeId(c.offer)));
        EXPECT_EQ(PromoCodedText(FrameGetChild(page, STORE_PROMO_CHILD_BUTTON)), std::wstring(TextEncodeId(63737)));
        EXPECT_EQ(PromoCodedText(FrameGetChild(page, STORE_PROMO_CHILD_CLOSING)), std::wstring(TextEncodeId(63735)));
        // Every text and picture is there.
        for (uint32_t code = 0; code < STORE_PROMO_CHILDREN; ++code)
            EXPECT_NE(FrameGetChild(page, code), 0u) << code;
        EXPECT_TRUE(FrameHasClass(FrameGetChild(page, STORE_PROMO_CHILD_OFFER_BAND), StorePromoTextBandProc));
        EXPECT_TRUE(FrameHasClass(page, StorePageFrameProc));
        FrameDestroy(page);
    }
    EXPECT_EQ(StorePromoTextId(STORE_PROMO_CHILD_PRICE, 9), 75240u) << "a currency out of range reads as 0";
}

// Button 0 inside the text button notifies the store and clicks; outside
// it only clicks; another button does neither.
TEST_F(StorePromoTest, PressOfTheButton) {
    const uint32_t page = MakePage(1024, 900);
    FramePoint pos = {};
    FrameSize size = {};
    FrameGetPlacement(FrameGetChild(page, STORE_PROMO_CHILD_BUTTON), &pos, &size, nullptr, nullptr);
    ASSERT_GT(size.width, 0.0f);
    EXPECT_NEAR(pos.x, 720.0f, 0.01f);
    EXPECT_NEAR(size.width, 220.0f, 0.01f);
    EXPECT_NEAR(size.height, 34.0f, 0.01f);
    const struct {
        uint32_t button;
        float x, y;
        size_t notices, clicks;
    } cases[] = {
        {0, pos.x + 1, pos.y + 1, 1, 1},
        {0, pos.x + size.width - 0.5f, pos.y + size.height - 0.5f, 1, 1},
        {0, pos.x + size.width, pos.y + 1, 0, 1},   // the right edge is outside
        {0, pos.x - 1, pos.y + 1, 0, 1},
        {0, 10, 10, 0, 1},
        {1, pos.x + 1, pos.y + 1, 0, 0},
        {2, pos.x + 1, pos.y + 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " at " << c.x << ", " << c.y);
        storetest::World().notices.clear();
        vhtest::SndCallRecorder sound;
        Press(page, c.button, c.x, c.y);
        EXPECT_EQ(storetest::World().notices.size(), c.notices);
        EXPECT_EQ(sound.Count(STORE_PROMO_CLICK), c.clicks);
    }
}

// The banner is a quarter as high as it is wide, 10 below the top, at any
// page size; the banner's texts and button scale with the width.
TEST_F(StorePromoTest, BannerKeepsItsAspect) {
    const float sizes[][2] = {{1024, 900}, {640, 1200}, {1600, 500}, {300, 300}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
        const FrameRect banner = StorePromoBannerRect({0, 0, s[0], s[1]});
        EXPECT_NEAR(banner.y1 - banner.y0, (banner.x1 - banner.x0) / 4, 0.01f);
        EXPECT_NEAR(banner.y1, s[1] - 10, 0.01f);
        EXPECT_NEAR(banner.x0, 5, 0.01f);
        const uint32_t page = MakePage(s[0], s[1]);
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(FrameGetChild(page, STORE_PROMO_CHILD_BUTTON), &pos, &size, nullptr, nullptr);
        const float u = s[0] / 1024;
        EXPECT_NEAR(pos.x, 720 * u, 0.01f);
        EXPECT_NEAR(pos.y + size.height, s[1] - 179 * u, 0.01f);
        EXPECT_NEAR(size.width, 220 * u, 0.01f);
        FrameDestroy(page);
    }
}

// A store opened on the promotion shows this page; its button takes the
// store to the start page.
TEST_F(StorePromoTest, StoreOpenedOnThePromotion) {
    const StoreFrameTestHooks hooks = IStoreFrameQuietHooks();
    IStoreFrameSetTestHooks(&hooks);
    const uint32_t store = storetest::OpenStore(m_host, 0, 1);
    const uint32_t promo = FrameGetChild(store, STORE_CHILD_PROMO);
    ASSERT_NE(promo, 0u);
    EXPECT_TRUE(FrameHasClass(promo, StorePromoProc));
    EXPECT_TRUE(FrameIsEnabled(promo));
    FrameNotifyParent(promo, 6, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_PROMO)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_START_PAGE)));
    FrameDestroy(store);
    IStoreFrameSetTestHooks(nullptr);
}

}  // namespace
