// The start page and the category switch in the root frame: the banner,
// the featured products and the banner's click target by the promotion
// flags (three orders that differ), the banner's text box, the category
// switch's buttons and the section headers.
#include <memory>
#include <utility>
#include <vector>

#include "engine/controls/ctllist.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storestart.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// Drives the store's start page and category switch through real frame messages in a test world
// and checks what they show and send. A cart is made first and handed to the host frame's world,
// and each test then creates pages, switches or headers under that host. Input goes in as mouse
// and button messages. Results come back as child frames, query answers and the world's record of
// heard messages, which tests compare whole and in order. The fixture stops the page world before
// the root frame goes, while the cart lives until the fixture is destroyed.
class StoreStartTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_cart = std::make_unique<StoreCart>();
        m_host = storetest::StartPageWorld(m_root, 94, m_cart.get());
    }
    void TearDown() override {
        storetest::StopPageWorld(m_host);
        UiRootFrameTest::TearDown();
    }
    static void Click(uint32_t frame) {
        // Only a press is sent, with no release, at (5, 5). The tests that use this therefore rely
        // on banners and headers acting on the press itself.
        FrameMsgMouse down = {0, 0, 5.0f, 5.0f, 1, 1, 0};
        IFrameSend(FrameFromId(frame), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    }
    // Walks from the page's view to its list of sections, then to the section's row of tiles, and
    // returns the tiles' frame codes in list order. The tests compare these codes directly with
    // product ids, so a tile's code has to be its product.
    std::vector<uint32_t> RowOf(uint32_t page, uint32_t section) {
        const uint32_t sections = CtlViewGetPage(FrameGetChild(page, STORE_START_CHILD_VIEW));
        const uint32_t row = FrameGetChild(CtlFrameListGetItemFrameId(sections, section), STORE_SECTION_CHILD_ROW);
        TArray<uint32_t> items;
        CtlFrameListGetItems(row, &items, true);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < items.Count(); ++i)
            out.push_back(FrameGetCode(items[i]));
        return out;
    }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_host = 0;
};

// Each case through the page: the banner shown and where its click leads.
TEST_F(StoreStartTest, BannerAndClickByPromotionFlags) {
    const std::vector<uint32_t> none;
    // Pairs such as 0x1000 | 0x2000 set two flags at once to pin which one wins: 0x1000 brings 70,
    // 79, 98, although 0x2000 alone has a featured order of its own. The two 0x100 rows differ
    // only in the feature bit, which takes away the click target 17 but leaves banner 10 in place.
    const struct {
        uint32_t flags;
        uint64_t features;
        uint32_t banner;
        std::vector<uint32_t> featured;
        uint32_t target;  // 100: the click does nothing
    } cases[] = {
        {0x8 | 0x20, 0, 4, {61, 58, 49, 87, 89, 19}, 73},
        {0x100, 0x20000, 10, {61, 58, 49, 87, 89, 19}, 100},
        {0x100, 0, 10, {61, 58, 49, 87, 89, 19}, 17},
        {0, 0, 12, {61, 58, 49, 87, 89, 19}, 100},
        {0x4, 0, 1, {61, 58, 49, 87, 89, 19}, 100},
        {0x1000 | 0x2000, 0, 12, {70, 79, 98, 100, 100, 100}, 100},
        {0x4000 | 0x400, 0, 12, {59, 58, 87, 89, 61, 19}, 87},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Flags and features go in before the page is created, so the page and the direct function
        // calls below work from the same input.
        m_cart->promoFlags = c.flags;
        storetest::World().features = c.features;
        EXPECT_EQ(StoreStartBannerIndex(c.flags, c.features), c.banner);
        // The range always spans STORE_FEATURED entries, so the 100s that fill a short list are
        // compared as well.
        EXPECT_EQ(std::vector<uint32_t>(StoreStartFeatured(c.flags), StoreStartFeatured(c.flags) + STORE_FEATURED),
                  c.featured);
        const uint32_t page = FrameCreate(m_host, 0, 17, StoreStartPageProc, nullptr, nullptr);
        const uint32_t banner = FrameGetChild(page, STORE_START_CHILD_BANNER);
        uint32_t shown = 0;
        // Asks the created banner frame itself, which catches a page that picks a different index
        // from the one StoreStartBannerIndex returns.
        FrameSendMessage(banner, STORE_BANNER_MSG_GET_INDEX, nullptr, &shown);
        EXPECT_EQ(shown, c.banner);
        // Drops whatever creating the page may have sent, so that the record holds the click's
        // messages alone.
        storetest::World().heard.clear();
        Click(banner);
        if (c.target == 100) {
            EXPECT_TRUE(storetest::World().heard.empty());
        } else {
            // The order matters: the product's category is shown first and the product is selected
            // second.
            EXPECT_EQ(storetest::World().heard,
                      (std::vector<std::pair<uint32_t, uint32_t>>{
                          {STORE_MSG_SHOW_CATEGORY, ConstStoreGet(c.target)->category},
                          {STORE_MSG_PRODUCT_SELECTED, c.target}}));
        }
        // Nothing offered: both rows empty.
        EXPECT_TRUE(RowOf(page, 0).empty());
        EXPECT_TRUE(RowOf(page, 1).empty());
        // The next case creates its page under the same host with the same code 17, so this one
        // has to go first.
        FrameDestroy(page);
    }
}

// The banner's text box by index: the fractions of the picture.
TEST_F(StoreStartTest, BannerTextBox) {
    // The expected left edge is the picture's right edge less a fraction of its width. For index 7
    // that is 1124 - 384 = 740, with the bottom at 128. Index 4 starts at the picture's own left
    // edge, 100.
    const struct {
        uint32_t index;
        float left, bottom;  // for a picture of 1024 x 256 at x = 100
    } cases[] = {
        {1, 100 + 1024 - 0.95f * 1024, 0.85f * 256},
        {4, 100, 0.6f * 256},
        {7, 100 + 1024 - 0.375f * 1024, 0.5f * 256},
        {10, 100 + 1024 - 0.59f * 1024, 0.45f * 256},
        {16, 100 + 1024 - 0.425f * 1024, 0.47f * 256},
        {21, 100 + 1024 - 0.375f * 1024, 0.5f * 256},
    };
    for (const auto& c : cases) {
        float left = 0, bottom = 0;
        StoreBannerTextPlace(StoreBannerRowOf(c.index), 100, 1024, 256, &left, &bottom);
        // The tolerance absorbs single-precision rounding in the products of fractions and sizes.
        EXPECT_NEAR(left, c.left, 0.01f) << c.index;
        EXPECT_NEAR(bottom, c.bottom, 0.01f) << c.index;
    }
    EXPECT_EQ(StoreBannerRowOf(16).subtitleColour, 0xFFFFBA00u);
    EXPECT_EQ(StoreBannerRowOf(3).index, 12u) << "an index without a row shows banner 12's";
}

// The category switch: the second button checks itself, unchecks the first
// and shows category 0; the first shows category 1. A section header's press
// shows its section's category.
TEST_F(StoreStartTest, CategorySwitchAndSectionHeaders) {
    const uint32_t categories = FrameCreate(m_host, 0, 4, StoreCategoriesProc, nullptr, nullptr);
    // Bit 0 of the button's state is its checked mark; the other bits are ignored.
    auto pressed = [&](uint32_t c) {
        uint32_t state = 0;
        FrameSendMessage(FrameGetChild(categories, c), STORE_BUTTON_MSG_GET_STATE, nullptr, &state);
        return (state & 1) != 0;
    };
    FrameSendMessage(FrameGetChild(categories, 0), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(pressed(0));
    FrameSendMessage(FrameGetChild(categories, 1), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(pressed(1));
    EXPECT_FALSE(pressed(0));
    // Button and category numbers run opposite ways: button 0 sent category 1, then button 1 sent
    // category 0. The record is not cleared beforehand, so the comparison also fails if creating
    // the switch sends anything.
    EXPECT_EQ(storetest::World().heard, (std::vector<std::pair<uint32_t, uint32_t>>{{STORE_MSG_SHOW_CATEGORY, 1},
                                                                            {STORE_MSG_SHOW_CATEGORY, 0}}));
    storetest::World().heard.clear();
    for (uint32_t section : {1u, 0u}) {
        // The section number travels in the creation parameter itself, not behind a pointer. Both
        // headers stay alive under the host, so 50 + section gives them separate codes, and the
        // messages show that a section's number is its category.
        const uint32_t header = FrameCreate(m_host, 0, 50 + section, StoreStartSectionHeaderProc,
                                            (void*)(uintptr_t)section, nullptr);
        Click(header);
    }
    EXPECT_EQ(storetest::World().heard, (std::vector<std::pair<uint32_t, uint32_t>>{{STORE_MSG_SHOW_CATEGORY, 1},
                                                                            {STORE_MSG_SHOW_CATEGORY, 0}}));
}

// Stands in for the cart's offer check and accepts whatever product it is given, so only the
// variant filter can keep a product out of a row.
bool StoreStartOfferAll(uint32_t) {
    return true;
}

// Products offered: section 0 holds the games of its list, section 1 the
// featured products of the flags, each of the current variant.
TEST_F(StoreStartTest, RowsWithProductsOffered) {
    // Installed before the page is created, because the rows are read straight after creation.
    IStoreCartSetOffered(StoreStartOfferAll);
    m_cart->promoFlags = 0x2000;
    const uint32_t page = FrameCreate(m_host, 0, 17, StoreStartPageProc, nullptr, nullptr);
    const uint32_t variant = StoreGetVariant();
    std::vector<uint32_t> games, featured;
    // Builds the expected row from the table in its own order, keeping products of the current
    // variant and those with variant 0, which fit any variant.
    for (uint32_t p : s_startGames)
        if (ConstStoreGet(p)->variant == variant || ConstStoreGet(p)->variant == 0)
            games.push_back(p);
    // These are the same six products as in the default list, in another order, so only the order
    // shows that flag 0x2000 was honoured.
    for (uint32_t p : {19u, 61u, 87u, 89u, 58u, 49u})
        if (ConstStoreGet(p)->variant == variant || ConstStoreGet(p)->variant == 0)
            featured.push_back(p);
    // Guards the next comparison: two empty lists would be equal and prove nothing.
    EXPECT_FALSE(games.empty());
    EXPECT_EQ(RowOf(page, 0), games);
    EXPECT_EQ(RowOf(page, 1), featured);
}

}  // namespace
