// The store frame's background through the real Direct3D 9 back end: on
// the start page, once its colour has settled, the window shows the page's
// clear colour wherever no model is drawn, in the device's target before
// the present and on the screen under the window after it.
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/store/store.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storetheme.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storepromo.h"
#include "game/ui/store/storestart.h"
#include "testsupport/flaticons.h"
#include "testsupport/tempdir.h"
#include "tools/content/artpack/artpack.h"
#include "testsupport/dx9pump.h"

namespace {

::testing::Environment* const s_storeDx9Archive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_store_dx9_archive"));

constexpr uint32_t STORE_DX9_W = 320, STORE_DX9_H = 200;
// The start page's colour (77, 37, 26) from the lowest byte up.
constexpr uint32_t STORE_DX9_START_COLOUR = 0xFF1A254D;

// No auth server: the store's calls go nowhere. The pages are empty frames
// (their art is not in the test's archive): the background alone shows.
const StoreFrameTestHooks STORE_DX9_HOOKS =
    IStoreFrameQuietHooks([](uint32_t) -> FrameProc { return FrameDefProc; });

// The points of a grid over the window, off the band across its middle
// where the models stand, that do not show the colour.
size_t StoreDx9Wrong(const std::vector<uint32_t>& picture, uint32_t colour, uint32_t* first) {
    size_t wrong = 0;
    if (picture.size() != (size_t)STORE_DX9_W * STORE_DX9_H)
        return picture.size() + 1;
    for (uint32_t y = 0; y < STORE_DX9_H; y += 7) {
        if (y + 8 > STORE_DX9_H / 2 && y < STORE_DX9_H / 2 + 8)
            continue;
        for (uint32_t x = 0; x < STORE_DX9_W; x += 9) {
            const uint32_t got = picture[(size_t)y * STORE_DX9_W + x] | 0xFF000000u;
            if (got != colour && !wrong++ && first)
                *first = got;
        }
    }
    return wrong;
}

// The background's five model files: the generated square of side 100 in
// the plane z = 0 (tools/content/gen_model.py's simple.mdl) as the bloated
// streams of their archive files. The store's camera looks at it edge on,
// from (-60, 0, 0) with z down: a line across the middle of the window.
void StoreDx9Models() {
    const uint32_t files[5] = {193159, 193156, 296983, 272066, 200569};
    std::ifstream in(std::string(VH_MODEL_DATA) + "/simple.mdl", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint32_t fileId : files) {
        HFile file = ArchiveOpenFile(nullptr, fileId, 2, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
        HandleClose(file);
    }
}

class StoreFrameDx9Test : public UiRootFrameTest {
protected:
    void SetUp() override {
        m_interface = GR_INTERFACE_DIRECT3D;
        m_windowWidth = STORE_DX9_W;
        m_windowHeight = STORE_DX9_H;
        UiRootFrameTest::SetUp();
        IFrameSetScreenMetrics({(float)STORE_DX9_W, (float)STORE_DX9_H}, 1.0f);
        FrameSetRect(m_root, {0, 0}, {(float)STORE_DX9_W, (float)STORE_DX9_H});
        IStoreFrameSetTestHooks(&STORE_DX9_HOOKS);
    }
    void TearDown() override {
        if (m_store)
            FrameDestroy(m_store);
        IStoreFrameSetTestHooks(nullptr);
        auto failure = vhtest::CatchAssertion([&] { UiRootFrameTest::TearDown(); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        vhtest::Dx9Shutdown();
    }
    // One frame drawn and presented; the device's target read before.
    std::vector<uint32_t> Draw() {
        GrDevice* device = GrDeviceFromHandle(m_device);
        const GrColor clear = {0xFF000000};
        GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
        FrameLayoutPass();
        IFrameContentUpdate(0);
        IFrameRenderDraw(0);
        std::vector<uint32_t> back((size_t)STORE_DX9_W * STORE_DX9_H);
        const uint32_t dims[2] = {STORE_DX9_W, STORE_DX9_H};
        GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
        GrDeviceEndFrame(device);
        vhtest::Dx9PumpMessages();
        return back;
    }

    uint32_t m_store = 0;
};

TEST_F(StoreFrameDx9Test, TheStartPageShowsItsSettledColour) {
    StoreDx9Models();
    m_store = storetest::OpenStore(m_root, FRAME_STYLE_FILL_PARENT, 0);
    ASSERT_TRUE(m_store);

    // Before the colour settles the window shows another one.
    EXPECT_GT(StoreDx9Wrong(Draw(), STORE_DX9_START_COLOUR, nullptr), 0u);
    // Twenty seconds of the simulated clock.
    for (int step = 0; step < 400; ++step) {
        FrameMsgTick tick = {0.05f, 0.05f};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    uint32_t first = 0;
    {
        SCOPED_TRACE("the device's target");
        EXPECT_EQ(StoreDx9Wrong(Draw(), STORE_DX9_START_COLOUR, &first), 0u) << std::hex << first;
    }
    GrDevice* device = GrDeviceFromHandle(m_device);
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { Draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == STORE_DX9_W && h == STORE_DX9_H && StoreDx9Wrong(pixels, STORE_DX9_START_COLOUR, nullptr) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, STORE_DX9_W);
    ASSERT_EQ(shownH, STORE_DX9_H);
    SCOPED_TRACE("the screen under the window");
    first = 0;
    EXPECT_EQ(StoreDx9Wrong(shown, STORE_DX9_START_COLOUR, &first), 0u) << std::hex << first;
}

// The start page's banner for no promotion flags (12): its picture, a flat
// icon packed into the test archive, fills a band across the window,
// centred and wider than it; read from the target and from the screen.
TEST_F(StoreFrameDx9Test, TheStartPagesBannerArt) {
    constexpr uint32_t STORE_DX9_BANNER_ARGB = 0xFF2080C0;
    vhtest::TempDir art(L"vh_store_banner_art");
    ASSERT_TRUE(vhtest::WriteFlatIcons(art.Path(), {{StoreBannerRowOf(12).picture, STORE_DX9_BANNER_ARGB}}));
    uint32_t failed = 0;
    ASSERT_EQ(ArtPackFolder(nullptr, art.Path().c_str(), &failed), 1u);
    ASSERT_EQ(failed, 0u);
    auto cart = std::make_unique<StoreCart>();
    const uint32_t host = storetest::StartPageWorld(m_root, 95, cart.get());
    FrameSetRect(host, {0, 0}, {(float)STORE_DX9_W, (float)STORE_DX9_H});
    const uint32_t page = FrameCreate(host, 0, 17, StoreStartPageProc, nullptr, nullptr);
    FrameSetRect(page, {0, 0}, {(float)STORE_DX9_W, (float)STORE_DX9_H});
    // The banner's rectangle in the window: a band of its picture's height
    // from the page's layout; every point of the band's middle row shows it.
    FrameLayoutPass();
    const uint32_t banner = FrameGetChild(page, STORE_START_CHILD_BANNER);
    const uint32_t picture = FrameGetChild(banner, STORE_BANNER_CHILD_PICTURE);
    const FramePoint low = FrameMapPoint(picture, {0, 0}, 0);
    FramePoint pos = {};
    FrameSize size = {};
    FrameGetPlacement(picture, &pos, &size, nullptr, nullptr);
    ASSERT_EQ(size.width, 1024.0f);
    const float middle = low.y + size.height / 2;
    const int row = (int)STORE_DX9_H - 1 - (int)middle;
    ASSERT_GE(row, 0);
    ASSERT_LT(row, (int)STORE_DX9_H);
    auto wrong = [&](const std::vector<uint32_t>& pixels) {
        size_t count = 0;
        for (uint32_t x = 0; x < STORE_DX9_W; x += 8)
            count += (pixels[(size_t)row * STORE_DX9_W + x] | 0xFF000000u) != STORE_DX9_BANNER_ARGB;
        return count;
    };
    {
        SCOPED_TRACE("the device's target");
        std::vector<uint32_t> target;
        for (int i = 0; i < 50 && (target.empty() || wrong(target)); ++i)
            target = Draw();
        EXPECT_EQ(wrong(target), 0u);
    }
    void* window = GrDeviceGetWindow(GrDeviceFromHandle(m_device));
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { Draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == STORE_DX9_W && h == STORE_DX9_H && wrong(pixels) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, STORE_DX9_W);
    SCOPED_TRACE("the screen under the window");
    EXPECT_EQ(wrong(shown), 0u);
    storetest::StopPageWorld(host);
}

// The promotion page's banner art, a flat icon in the test archive, over a
// band a quarter as high as the page is wide, 10 units below its top, and
// neither in the margin above it nor below it: read from the target and
// from the screen.
TEST_F(StoreFrameDx9Test, ThePromotionPagesBanner) {
    constexpr uint32_t STORE_DX9_PROMO_BANNER = 0xFF30A050;
    vhtest::TempDir art(L"vh_store_promo_art");
    ASSERT_TRUE(vhtest::WriteFlatIcons(art.Path(), {{341300, STORE_DX9_PROMO_BANNER}}));
    uint32_t failed = 0;
    ASSERT_EQ(ArtPackFolder(nullptr, art.Path().c_str(), &failed), 1u);
    ASSERT_EQ(failed, 0u);
    auto cart = std::make_unique<StoreCart>();
    const uint32_t host = storetest::StartPageWorld(m_root, 95, cart.get());
    FrameSetRect(host, {0, 0}, {(float)STORE_DX9_W, (float)STORE_DX9_H});
    const uint32_t page = FrameCreate(host, FRAME_STYLE_FILL_PARENT, 15, StorePromoProc, nullptr, nullptr);
    FrameLayoutPass();
    FrameSize size = {};
    FrameGetPlacement(page, nullptr, &size, nullptr, nullptr);
    ASSERT_EQ(size.width, (float)STORE_DX9_W);
    // The page's client area lies inside the page frame's insets of 5.
    const float cw = size.width - 10, ch = size.height - 10;
    ASSERT_GT(ch, (cw - 5) / 4 + 10) << "the banner fits the page";
    const FrameRect banner = StorePromoBannerRect({0, 0, cw, ch});
    ASSERT_NEAR(banner.y1 - banner.y0, (cw - 5) / 4, 0.01f);
    const FramePoint origin = FrameMapPoint(page, {0, 0}, 0);
    // The points of a row (client height y) across the banner's inner part
    // that show the banner's colour, and how many were read.
    const float left = banner.x0 + 3, right = banner.x1 - 3;
    auto count = [&](const std::vector<uint32_t>& pixels, float y) {
        size_t hits = 0, all = 0;
        const int row = (int)STORE_DX9_H - 1 - (int)(origin.y + y);
        if (row < 0 || row >= (int)STORE_DX9_H || pixels.size() != (size_t)STORE_DX9_W * STORE_DX9_H)
            return std::make_pair(hits, all);
        for (float x = left; x < right; x += 7, ++all)
            hits += (pixels[(size_t)row * STORE_DX9_W + (size_t)(origin.x + x)] | 0xFF000000u) == STORE_DX9_PROMO_BANNER;
        return std::make_pair(hits, all);
    };
    // Inside near its top and bottom edges and in the middle; outside in the
    // margin above it and below it.
    const float inside[3] = {banner.y1 - 2, (banner.y0 + banner.y1) / 2, banner.y0 + 2};
    const float outside[2] = {banner.y1 + 4, banner.y0 - 3};
    auto wrong = [&](const std::vector<uint32_t>& pixels) {
        size_t bad = 0;
        for (float y : inside) {
            const auto [hits, all] = count(pixels, y);
            bad += all - hits + (all == 0);
        }
        for (float y : outside)
            bad += count(pixels, y).first;
        return bad;
    };
    {
        SCOPED_TRACE("the device's target");
        std::vector<uint32_t> target;
        for (int i = 0; i < 50 && (target.empty() || wrong(target)); ++i)
            target = Draw();
        EXPECT_EQ(wrong(target), 0u);
    }
    void* window = GrDeviceGetWindow(GrDeviceFromHandle(m_device));
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { Draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == STORE_DX9_W && h == STORE_DX9_H && wrong(pixels) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, STORE_DX9_W);
    SCOPED_TRACE("the screen under the window");
    EXPECT_EQ(wrong(shown), 0u);
    storetest::StopPageWorld(host);
}

}  // namespace
