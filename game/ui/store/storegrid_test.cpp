// The product tiles and the category grid in the root frame, with products
// offered through the cart's test hook: the grid's order, its slide on a
// category change, the tile's click and highlight, and its picture arriving
// when its file is ready.
#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/flaticons.h"
#include "testsupport/tempdir.h"
#include "tools/content/artpack/artpack.h"

namespace {

class StoreGridTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_cart = std::make_unique<StoreCart>();
        m_host = storetest::StartPageWorld(m_root, 92, m_cart.get());
    }
    void TearDown() override {
        storetest::StopPageWorld(m_host);
        UiRootFrameTest::TearDown();
    }
    static void PreRender(float seconds) {
        FrameMsgPreRender render = {seconds};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &render, nullptr);
    }
    StoreGridState State() {
        StoreGridState state = {};
        FrameSendMessage(m_grid, STORE_GRID_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    // The products of the grid's tiles in their order.
    std::vector<uint32_t> Tiles() {
        const uint32_t page = CtlViewGetPage(FrameGetChild(m_grid, STORE_GRID_CHILD_VIEW));
        TArray<uint32_t> items;
        CtlFrameListGetItems(page, &items, true);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < items.Count(); ++i) {
            uint32_t product = 0;
            FrameSendMessage(items[i], STORE_TILE_MSG_GET_PRODUCT, nullptr, &product);
            out.push_back(product);
        }
        return out;
    }
    // The products of a category offered, in the grid's order: sort keys
    // ascending, equal keys in the category's order.
    static std::vector<uint32_t> Expected(uint32_t category) {
        std::vector<uint32_t> rows;
        const StoreCategory c = ConstStoreGetCategory(category);
        for (const StoreData* const* at = c.first; at != c.last; ++at)
            rows.push_back((*at)->index);
        std::stable_sort(rows.begin(), rows.end(),
                         [](uint32_t a, uint32_t b) { return s_storeSortKeys[a] < s_storeSortKeys[b]; });
        return rows;
    }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_host = 0;
    uint32_t m_grid = 0;
};

bool StoreGridOfferAll(uint32_t) {
    return true;
}

// Every product offered: the category's tiles in the store's order, the
// products of key 99 last; a category change while the grid shows slides it
// out and only then refills it; the shown category again changes nothing.
TEST_F(StoreGridTest, OrderAndSlide) {
    IStoreCartSetOffered(StoreGridOfferAll);
    m_grid = FrameCreate(m_host, 0, 5, StoreCategoryGridProc, nullptr, nullptr);
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)0, nullptr);
    EXPECT_TRUE(Tiles().empty()) << "filled by the pre-render";
    PreRender(0.0f);
    const std::vector<uint32_t> first = Tiles();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Expected(0));
    // The store's order is not the category's own.
    std::vector<uint32_t> listed;
    const StoreCategory c0 = ConstStoreGetCategory(0);
    for (const StoreData* const* at = c0.first; at != c0.last; ++at)
        listed.push_back((*at)->index);
    EXPECT_NE(first, listed);
    // Products 20-26 (key 99) end their category's grid.
    const uint32_t late = ConstStoreGet(20)->category;
    const std::vector<uint32_t> lateTiles = late == 0 ? first : std::vector<uint32_t>();
    if (!lateTiles.empty()) {
        ASSERT_GE(lateTiles.size(), 7u);
        EXPECT_EQ(std::set<uint32_t>(lateTiles.end() - 7, lateTiles.end()),
                  (std::set<uint32_t>{20, 21, 22, 23, 24, 25, 26}));
    }
    for (int i = 0; i < 40; ++i)
        PreRender(0.05f);
    EXPECT_GT(State().slide, 0.99f);

    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)1, nullptr);
    EXPECT_EQ(State().category, 1u);
    EXPECT_EQ(State().target, 0.0f);
    EXPECT_EQ(Tiles(), first) << "no refill before the slide-out ends";
    int steps = 0;
    while (Tiles() == first && steps++ < 100)
        PreRender(0.02f);
    EXPECT_GT(steps, 2);
    const std::vector<uint32_t> second = Tiles();
    EXPECT_EQ(second, Expected(1));
    EXPECT_EQ(State().target, 1.0f);
    if (late == 1) {
        ASSERT_GE(second.size(), 7u);
        EXPECT_EQ(std::set<uint32_t>(second.end() - 7, second.end()), (std::set<uint32_t>{20, 21, 22, 23, 24, 25, 26}));
    }

    for (int i = 0; i < 40; ++i)
        PreRender(0.05f);
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)1, nullptr);
    EXPECT_EQ(State().target, 1.0f);
    EXPECT_EQ(Tiles(), Expected(1));
}

// Without the test hook nothing is offered: the grid stays empty.
TEST_F(StoreGridTest, NothingOfferedLeavesTheGridEmpty) {
    m_grid = FrameCreate(m_host, 0, 5, StoreCategoryGridProc, nullptr, nullptr);
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)1, nullptr);
    PreRender(0.0f);
    EXPECT_TRUE(Tiles().empty());
    EXPECT_EQ(State().category, 1u);
}

// A tile of product 40: a click shows its category (1), then the product,
// and the tile highlights itself; another product takes the highlight away.
TEST_F(StoreGridTest, ClickingATile) {
    const uint32_t tile = FrameCreate(m_host, 0, 6, StoreProductTileProc, (void*)40, nullptr);
    EXPECT_EQ(FrameGetChild(tile, STORE_TILE_CHILD_HIGHLIGHT), 0u);
    FrameMsgMouse down = {0, 0, 5.0f, 5.0f, 1, 1, 0};
    IFrameSend(FrameFromId(tile), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    EXPECT_EQ(storetest::World().heard, (std::vector<std::pair<uint32_t, uint32_t>>{{STORE_MSG_SHOW_CATEGORY, 1},
                                                                           {STORE_MSG_PRODUCT_SELECTED, 40}}));
    EXPECT_NE(FrameGetChild(tile, STORE_TILE_CHILD_HIGHLIGHT), 0u);
    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)41, nullptr);
    EXPECT_EQ(FrameGetChild(tile, STORE_TILE_CHILD_HIGHLIGHT), 0u);
    // A compact tile never highlights.
    const uint32_t compact = FrameCreate(m_host, STORE_TILE_STYLE_COMPACT, 7, StoreProductTileProc, (void*)41, nullptr);
    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)41, nullptr);
    EXPECT_EQ(FrameGetChild(compact, STORE_TILE_CHILD_HIGHLIGHT), 0u);
    EXPECT_EQ(FrameGetChild(compact, STORE_TILE_CHILD_MARKER), 0u);
}

// The picture sizes by product.
TEST(StoreTileTest, PictureSizes) {
    for (uint32_t p = 37; p <= 42; ++p)
        EXPECT_EQ(StoreTilePictureSize(p).width, 185.0f) << p;
    EXPECT_EQ(StoreTilePictureSize(54).width, 230.0f);
    EXPECT_EQ(StoreTilePictureSize(56).height, 256.0f);
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p) {
        if ((p >= 37 && p <= 42) || p == 54 || p == 56)
            continue;
        const uint32_t type = ConstStoreGet(p)->type;
        EXPECT_EQ(StoreTilePictureSize(p).width, type == 1 || type == 3 ? 185.0f : 256.0f) << p;
    }
}

// A change of the cart refills the grid (new tiles) and keeps where it was
// scrolled to; the refreshed cart refills it from the top.
TEST_F(StoreGridTest, CartChangesRefillAndKeepTheScroll) {
    IStoreCartSetOffered(StoreGridOfferAll);
    m_grid = FrameCreate(m_host, 0, 5, StoreCategoryGridProc, nullptr, nullptr);
    FrameSetRect(m_grid, {0, 0}, {400, 300});
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)1, nullptr);
    PreRender(0.0f);
    FrameLayoutPass();
    const uint32_t view = FrameGetChild(m_grid, STORE_GRID_CHILD_VIEW);
    CtlViewScrollData scroll = {};
    CtlViewGetScrollDataV(view, &scroll);
    ASSERT_GT(scroll.rangeMax, 100) << "the tiles need scrolling";
    CtlViewSetScrollPosV(view, 100);
    const uint32_t page = CtlViewGetPage(view);
    const uint32_t before = CtlFrameListGetItemFrameId(page, Tiles()[0]);
    FrameBroadcastMessage(STORE_MSG_CART_ADDED, (void*)19, nullptr);
    FrameLayoutPass();
    EXPECT_NE(CtlFrameListGetItemFrameId(page, Tiles()[0]), before) << "refilled";
    CtlViewGetScrollDataV(view, &scroll);
    EXPECT_EQ(scroll.pos, 100);
    FrameBroadcastMessage(STORE_MSG_CART_REFRESHED, nullptr, nullptr);
    FrameLayoutPass();
    CtlViewGetScrollDataV(view, &scroll);
    EXPECT_EQ(scroll.pos, 0);
}

// The width the tile's picture takes: 0 until it has an image, then the
// picture's aspect at the tile's picture height of 128.
float StoreGridPictureWidth(uint32_t tile) {
    FrameLayoutPass();
    FrameSize size = {};
    FrameGetPlacement(FrameGetChild(tile, STORE_TILE_CHILD_PICTURE), nullptr, &size, nullptr, nullptr);
    return size.width;
}

// A tile whose picture file is not loaded shows no picture; another file's
// readiness changes nothing; its own file's readiness sets the picture. A
// tile made when its file is loaded shows it at once. The pictures are flat
// icons packed into the test's archive.
TEST_F(StoreGridTest, TilePictureArrivesWithItsFile) {
    const uint32_t file40 = ConstStoreGet(40)->imageFile, file41 = ConstStoreGet(41)->imageFile;
    vhtest::TempDir art(L"vh_store_tile_art");
    ASSERT_TRUE(vhtest::WriteFlatIcons(art.Path(), {{file40, 0xFF336699}, {file41, 0xFF996633}}));
    uint32_t failed = 0;
    ASSERT_EQ(ArtPackFolder(nullptr, art.Path().c_str(), &failed), 2u);
    ASSERT_EQ(failed, 0u);

    const uint32_t tile = FrameCreate(m_host, 0, 8, StoreProductTileProc, (void*)40, nullptr);
    FrameSetRect(tile, {0, 0}, {300, 300});
    EXPECT_EQ(StoreGridPictureWidth(tile), 0.0f);
    FrameBroadcastMessage(STORE_MSG_FILE_READY, (void*)(uintptr_t)file41, nullptr);
    EXPECT_EQ(StoreGridPictureWidth(tile), 0.0f);
    FrameBroadcastMessage(STORE_MSG_FILE_READY, (void*)(uintptr_t)file40, nullptr);
    EXPECT_EQ(StoreGridPictureWidth(tile), 128.0f * 185 / 256);

    storetest::World().loaded.insert(file41);
    const uint32_t ready = FrameCreate(m_host, 0, 9, StoreProductTileProc, (void*)41, nullptr);
    FrameSetRect(ready, {0, 0}, {300, 300});
    EXPECT_EQ(StoreGridPictureWidth(ready), 128.0f * 185 / 256);
}

}  // namespace
