// The cart panel in the root frame over a cart of the test's: the first
// product opens the list and enables both checkouts; a count of 0 reddens
// the name and blocks only the list's checkout; a count above the allowance
// is stored as the allowance; emptying the cart closes the list.
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storecartpanel.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeprice.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class StoreCartPanelTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_cart = std::make_unique<StoreCart>();
        m_host = storetest::StartPageWorld(m_root, 93, m_cart.get());
        m_bar = FrameCreate(m_host, 0, 16, StoreNavBarProc, nullptr, nullptr);
        m_list = FrameGetChild(m_bar, STORE_BAR_CHILD_LIST);
    }
    void TearDown() override {
        storetest::StopPageWorld(m_host);
        UiRootFrameTest::TearDown();
    }
    float Target() {
        float slide[2] = {-1, -1};
        FrameSendMessage(m_bar, STORE_BAR_MSG_GET_SLIDE, nullptr, slide);
        return slide[1];
    }
    // The rows of the list that are not on their way out.
    std::vector<uint32_t> Rows() {
        TArray<uint32_t> items;
        CtlFrameListGetItems(CtlViewGetPage(FrameGetChild(m_list, STORE_LIST_CHILD_VIEW)), &items, true);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < items.Count(); ++i)
            out.push_back(items[i]);
        return out;
    }
    uint32_t RowOf(uint32_t product) {
        for (uint32_t row : Rows()) {
            uint32_t p = STORE_NO_PRODUCT;
            FrameSendMessage(row, STORE_ROW_MSG_GET_PRODUCT, nullptr, &p);
            if (p == product)
                return row;
        }
        return 0;
    }
    static uint32_t NameColour(uint32_t row) {
        GrColor colour = {};
        FrameSendMessage(FrameGetChild(row, STORE_ROW_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        return colour.argb;
    }
    // The player types a count into the row's field and commits it.
    static void TypeCount(uint32_t row, const wchar_t* text) {
        const uint32_t field = FrameGetChild(row, STORE_ROW_CHILD_COUNT);
        CtlEditSetText(field, text);
        FrameNotifyParent(field, 6, nullptr, nullptr);
    }
    bool BarCheckout() { return FrameIsEnabled(FrameGetChild(m_bar, STORE_BAR_CHILD_CHECKOUT)); }
    bool ListCheckout() { return FrameIsEnabled(FrameGetChild(m_list, STORE_LIST_CHILD_CHECKOUT)); }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_host = 0, m_bar = 0, m_list = 0;
};

TEST_F(StoreCartPanelTest, TheFirstProductOpensTheList) {
    ASSERT_NE(m_list, 0u);
    EXPECT_FALSE(BarCheckout());
    EXPECT_FALSE(ListCheckout());
    EXPECT_EQ(Target(), 0.0f);
    StoreCartAdd(m_cart.get(), 19);
    ASSERT_NE(RowOf(19), 0u);
    EXPECT_EQ(Target(), 1.0f);
    EXPECT_TRUE(BarCheckout());
    EXPECT_TRUE(ListCheckout());
    uint32_t cartButton = 0;
    FrameSendMessage(FrameGetChild(m_bar, STORE_BAR_CHILD_CART), STORE_BUTTON_MSG_GET_STATE, nullptr, &cartButton);
    EXPECT_EQ(cartButton & 2, 2u) << "the cart button lights up";
    // The count field takes no angle brackets.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(RowOf(19), STORE_ROW_CHILD_COUNT), StoreQuantityFilterProc));
    // The cart button toggles the list; the list's close closes it.
    FrameNotifyParent(FrameGetChild(m_bar, STORE_BAR_CHILD_CART), 6, nullptr, nullptr);
    EXPECT_EQ(Target(), 0.0f);
    FrameNotifyParent(FrameGetChild(m_bar, STORE_BAR_CHILD_CART), 6, nullptr, nullptr);
    EXPECT_EQ(Target(), 1.0f);
    FrameNotifyParent(FrameGetChild(m_list, STORE_LIST_CHILD_CLOSE), 6, nullptr, nullptr);
    EXPECT_EQ(Target(), 0.0f);
    // The checkouts reach the bar's parent.
    FrameNotifyParent(FrameGetChild(m_list, STORE_LIST_CHILD_CHECKOUT), 6, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(m_bar, STORE_BAR_CHILD_LEAVE), 6, nullptr, nullptr);
    EXPECT_EQ(storetest::World().notices, (std::vector<uint32_t>{STORE_BAR_NOTIFY_CHECKOUT, STORE_BAR_NOTIFY_LEAVE}));
}

// A count of 0: the entry stays with 0, the name turns red, the list's
// checkout is blocked and the bar's is not; a count above the allowance is
// stored as the allowance, in the light colour.
TEST_F(StoreCartPanelTest, TypedCounts) {
    // A product that one purchase may hold once.
    uint32_t product = STORE_NO_PRODUCT;
    for (uint32_t p = 0; p < CONST_STORE_ROWS && product == STORE_NO_PRODUCT; ++p)
        if (StoreCartGetAllowance(m_cart.get(), p, 0) == 1)
            product = p;
    ASSERT_NE(product, STORE_NO_PRODUCT);
    StoreCartAdd(m_cart.get(), product);
    const uint32_t row = RowOf(product);
    ASSERT_NE(row, 0u);
    TypeCount(row, L"0");
    EXPECT_EQ(StoreCartGetCount(m_cart.get(), product), 0u);
    EXPECT_EQ(StoreCartIndexOf(m_cart.get(), product), 0u);
    EXPECT_EQ(NameColour(row), STORE_ROW_NAME_ZERO);
    EXPECT_FALSE(ListCheckout());
    EXPECT_TRUE(BarCheckout());

    TypeCount(row, L"999");
    EXPECT_EQ(StoreCartGetCount(m_cart.get(), product), 1u);
    EXPECT_EQ(NameColour(row), STORE_ROW_NAME_LIGHT);
    EXPECT_TRUE(ListCheckout());
    // An empty field reads as 0.
    TypeCount(row, L"");
    EXPECT_EQ(StoreCartGetCount(m_cart.get(), product), 0u);
    EXPECT_EQ(NameColour(row), STORE_ROW_NAME_ZERO);
}

// Emptying the cart: the last report carries 0, the list closes and both
// checkouts are blocked.
TEST_F(StoreCartPanelTest, EmptyingTheCart) {
    StoreCartAdd(m_cart.get(), 19);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Target(), 1.0f);
    StoreCartEmpty(m_cart.get());
    EXPECT_EQ(Target(), 0.0f);
    EXPECT_FALSE(BarCheckout());
    EXPECT_FALSE(ListCheckout());
}

std::wstring StorePanelPriceText(uint32_t row) {
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(row, STORE_ROW_CHILD_PRICE), &coded);
    return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
}

// A chapter product promoted: the row shows half its price beside the full
// price as the regular one. A language change that swaps a row's product
// swaps its name and price.
TEST_F(StoreCartPanelTest, PromotedPriceAndSwappedRow) {
    m_cart->currency = 1;
    m_cart->promoFlags = STORE_PROMO_ALL_CHAPTERS;
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        m_cart->listPrice[p][1] = 10.0f + (float)p;
    ASSERT_TRUE(StoreCartIsPromoted(m_cart.get(), 7, 1));
    StoreCartAdd(m_cart.get(), 7);
    const uint32_t row = RowOf(7);
    ASSERT_NE(row, 0u);
    float full[NET_SHOP_CURS], half[NET_SHOP_CURS];
    StoreCartGetPrices(m_cart.get(), 7, full);
    StoreCartGetHalfPrices(m_cart.get(), 7, half);
    ASSERT_GT(full[1], 0.0f);
    StorePriceRecord promoted = {{half[0], half[1], half[2], half[3]}, 1, full[1]};
    EXPECT_EQ(StorePanelPriceText(row), std::wstring(StorePriceFormat(promoted)));

    StoreCartSwapMsg swap = {7, 8};
    FrameBroadcastMessage(STORE_MSG_CART_ROW_SWAP, &swap, nullptr);
    uint32_t product = 0;
    FrameSendMessage(row, STORE_ROW_MSG_GET_PRODUCT, nullptr, &product);
    EXPECT_EQ(product, 8u);
    TArray<wchar_t> name;
    CtlTextGetCodedText(FrameGetChild(row, STORE_ROW_CHILD_NAME), &name);
    ASSERT_TRUE(name.Count());
    EXPECT_EQ(std::wstring(name.Ptr()), std::wstring(TextEncodeId(ConstStoreGet(8)->nameText)));
    // A swap of another product leaves the row alone.
    StoreCartSwapMsg other = {30, 31};
    FrameBroadcastMessage(STORE_MSG_CART_ROW_SWAP, &other, nullptr);
    FrameSendMessage(row, STORE_ROW_MSG_GET_PRODUCT, nullptr, &product);
    EXPECT_EQ(product, 8u);
}

}  // namespace
