// The map view drawn through the real Direct3D 9 back end over world 0's
// generated tiles (tools/content/gen_world_tiles.py: parchment, satellite and
// chunk images in flat colours) and the placeholder art
// (tools/content/make_ui_art.py), read from the screen under the window after
// Present. The view covers 640 x 400 units of the map in the 320 x 200
// window, two units a pixel, the top-left corner at map point (1024, 1024);
// the cells left of x = 1344 (the window's middle) are explored; chunk
// column 2 (x 1024 - 1536) has no file, column 3 has its own.
#include <algorithm>
#include <functional>
#include <vector>

#include "engine/gr/gr.h"
#include "game/const/constmission.h"
#include "game/ui/game/map/gmmapview.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_WORLD_TILES_DIR
#error "VH_WORLD_TILES_DIR names the folder of the generated world tiles"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t MAPDX9_CLEAR = 0xff000000;
// The tiles' colours (gen_world_tiles.py's 5:6:5 words widened).
constexpr uint32_t MAPDX9_PARCHMENT = 0xD6B263, MAPDX9_SATELLITE = 0x31A242, MAPDX9_CHUNK = 0x4261E7;
constexpr float MAPDX9_X0 = 1024, MAPDX9_Y0 = 1024, MAPDX9_UNITS_PER_PIXEL = 2;
constexpr uint32_t MAPDX9_EXPLORED_CELLS_X = 1344 / 32;

// World 0's explored cells (256 x 512, 32 units each): every cell left of
// column 42.
std::vector<uint32_t> s_mapDx9Words;

MapExploredGrid MapDx9Grid(uint32_t) {
    if (s_mapDx9Words.empty()) {
        s_mapDx9Words.assign(256 / 32 * 512, 0);
        for (uint32_t y = 0; y < 512; ++y)
            for (uint32_t x = 0; x < MAPDX9_EXPLORED_CELLS_X; ++x)
                s_mapDx9Words[y * 8 + x / 32] |= 1u << (x % 32);
    }
    MapExploredGrid grid;
    grid.bits = s_mapDx9Words.data();
    grid.words = (uint32_t)s_mapDx9Words.size();
    grid.width = 256;
    grid.height = 512;
    return grid;
}

uint32_t MapDx9NoPort(uint32_t) {
    return MISSIONS;
}

MapRuleState MapDx9Rules() {
    MapRuleState state;
    state.row = ConstMissionGet;
    state.chapterPort = MapDx9NoPort;
    return state;
}

// The archive's chunk files, but none in column 2 (map x 1024 - 1536, the
// window's left 256 pixels).
bool MapDx9ChunkPath(uint32_t world, uint32_t column, uint32_t row, const wchar_t** path) {
    if (column == 2)
        return false;
    *path = ConstWorldMapGetChunkFile(world, WorldMapTile{column, row});
    return *path != nullptr;
}

class MapViewDx9Test : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive.SetUp();
        uint32_t failed = 0;
        ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
        ASSERT_GT(ArtPackFolder(nullptr, VH_WORLD_TILES_DIR, &failed), 1000u);
        ASSERT_EQ(failed, 0u);
        ASSERT_TRUE(m_screen.Start(false));
        // The device and its window are made by the first frame, as the
        // game's are before a map window opens.
        m_screen.Draw(MAPDX9_CLEAR);
    }
    void TearDown() override {
        m_view.Destroy();
        m_screen.Stop();
        m_archive.TearDown();
    }

    // The view over the test's rectangle at `detail`, updated until its
    // chunks are in, then drawn until the screen shows what `shows` accepts.
    std::vector<uint32_t> Show(float detail, const std::function<bool(const std::vector<uint32_t>&)>& shows) {
        MapViewSources sources;
        sources.grid = MapDx9Grid;
        sources.rules = MapDx9Rules;
        sources.chunkPath = MapDx9ChunkPath;
        m_view.Create(0, false, sources);
        m_view.SetTransparency(1);
        m_view.SetDetailAmount(detail);
        const float rect[4] = {m_x0, MAPDX9_Y0, m_x0 + CtlScreen::W * MAPDX9_UNITS_PER_PIXEL,
                               MAPDX9_Y0 + CtlScreen::H * MAPDX9_UNITS_PER_PIXEL};
        m_view.SetVisibleRect(rect);
        m_view.SetViewRect(rect);
        auto frame = [&] {
            const GrColor clear = {m_clear};
            GrDeviceClear(m_screen.device, GR_CLEAR_COLOR, &clear);
            m_view.Draw();
            GrDeviceEndFrame(m_screen.device);
            vhtest::Dx9PumpMessages();
        };
        // Every chunk loads and fades in (a quarter of a second) within 2 s
        // of simulated time.
        for (int i = 0; i < 120; ++i) {
            m_view.Update(1.0f / 60);
            frame();
        }
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> shown = vhtest::PresentUntilShown(
            GrDeviceGetWindow(m_screen.device), frame,
            [&](const std::vector<uint32_t>& pixels, uint32_t pw, uint32_t ph) {
                return pw == CtlScreen::W && ph == CtlScreen::H && shows(pixels);
            },
            &w, &h);
        EXPECT_EQ(w, CtlScreen::W);
        EXPECT_EQ(h, CtlScreen::H);
        return shown;
    }

    float m_x0 = MAPDX9_X0;
    uint32_t m_clear = MAPDX9_CLEAR;
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_mapview_dx9_archive"};
    CtlScreen m_screen;
    CMapView m_view;
};

uint32_t MapDx9At(const std::vector<uint32_t>& picture, int x, int y) {
    return picture.size() == (size_t)CtlScreen::W * CtlScreen::H ? picture[(size_t)y * CtlScreen::W + x] & 0xffffff
                                                                 : 0xDEADBEEF;
}

bool MapDx9Near(uint32_t got, uint32_t want, int slack) {
    for (int shift : {0, 8, 16}) {
        const int d = (int)((got >> shift) & 0xff) - (int)((want >> shift) & 0xff);
        if (d > slack || d < -slack)
            return false;
    }
    return true;
}

// Pixel x of map x (the window's left edge at 1024, two units a pixel).
constexpr int MapDx9X(int mapX) {
    return (mapX - 1024) / 2;
}

// Detail 0: the parchment at full alpha, the satellite over it with the
// explored alpha: its colour over explored cells, the parchment's over the
// others, a blend of the two on the explored edge's cell (its half alpha);
// no chunk is drawn (column 2 has none, columns 3 and up have theirs).
TEST_F(MapViewDx9Test, DetailZeroShowsTheSatelliteOverTheParchmentByItsExploredAlpha) {
    const int explored = MapDx9X(1344 - 96), unexplored = MapDx9X(1344 + 96), edge = MapDx9X(1344 + 16);
    const int chunked = MapDx9X(1536 + 64);
    const auto shows = [&](const std::vector<uint32_t>& p) {
        return MapDx9Near(MapDx9At(p, explored, 100), MAPDX9_SATELLITE, 3) &&
               MapDx9Near(MapDx9At(p, unexplored, 100), MAPDX9_PARCHMENT, 3);
    };
    const auto picture = Show(0, shows);
    for (int y : {5, 100, 195}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(MapDx9Near(MapDx9At(picture, explored, y), MAPDX9_SATELLITE, 3))
            << std::hex << MapDx9At(picture, explored, y);
        EXPECT_TRUE(MapDx9Near(MapDx9At(picture, unexplored, y), MAPDX9_PARCHMENT, 3))
            << std::hex << MapDx9At(picture, unexplored, y);
        EXPECT_TRUE(MapDx9Near(MapDx9At(picture, chunked, y), MAPDX9_PARCHMENT, 3))
            << std::hex << MapDx9At(picture, chunked, y);
        // The edge: strictly between the two in every channel.
        const uint32_t got = MapDx9At(picture, edge, y);
        for (int shift : {0, 8, 16}) {
            const uint32_t g = (got >> shift) & 0xff, a = (MAPDX9_SATELLITE >> shift) & 0xff,
                           b = (MAPDX9_PARCHMENT >> shift) & 0xff;
            EXPECT_GT(g, std::min(a, b) + 2) << std::hex << got;
            EXPECT_LT(g + 2, std::max(a, b)) << std::hex << got;
        }
    }
}

// Detail 1: the chunks opaque over the parchment, the satellite gone, and
// the pattern drawn after both, which darkens whatever lies below by the
// same factors: measured where no chunk lies (column 2, over explored and
// unexplored cells alike), the factors turn the chunk colour into what
// column 3 shows.
TEST_F(MapViewDx9Test, DetailOneShowsTheChunksOverTheParchmentUnderThePattern) {
    const int bare = MapDx9X(1344 - 96), bareUnexplored = MapDx9X(1344 + 96), chunked = MapDx9X(1536 + 64);
    const auto picture = Show(1, [&](const std::vector<uint32_t>& p) {
        return !MapDx9Near(MapDx9At(p, bare, 100), MAPDX9_CLEAR & 0xffffff, 8) &&
               !MapDx9Near(MapDx9At(p, chunked, 100), MAPDX9_CLEAR & 0xffffff, 8);
    });
    for (int y : {5, 100, 195}) {
        SCOPED_TRACE(y);
        const uint32_t plain = MapDx9At(picture, bare, y), chunk = MapDx9At(picture, chunked, y);
        EXPECT_TRUE(MapDx9Near(MapDx9At(picture, bareUnexplored, y), plain, 2)) << std::hex << plain;
        EXPECT_FALSE(MapDx9Near(plain, MAPDX9_PARCHMENT, 8)) << "the pattern is drawn over the parchment";
        EXPECT_FALSE(MapDx9Near(plain, MAPDX9_SATELLITE, 8)) << "no satellite at detail 1";
        uint32_t want = 0;
        for (int shift : {0, 8, 16}) {
            const double factor = ((plain >> shift) & 0xff) / (double)((MAPDX9_PARCHMENT >> shift) & 0xff);
            want |= (uint32_t)std::min(255.0, ((MAPDX9_CHUNK >> shift) & 0xff) * factor + 0.5) << shift;
        }
        EXPECT_TRUE(MapDx9Near(chunk, want, 4)) << std::hex << chunk << " want " << want;
    }
}

// The border at world 0's left edge (map x 0, pixel 100; the view starts at
// x = -200 over a grey clear colour): black outside the content and over the
// tiles' 28-unit rim ((8 parchment rows - 1) x 4), then fading the map in
// linearly over F = 85 units (the view overlaps the world) to the full
// satellite colour; drawn over the satellite and over the clear colour.
TEST_F(MapViewDx9Test, BorderHidesTheOutsideAndFadesTheMapInOverItsWidth) {
    m_x0 = -200;
    m_clear = 0xff808080;
    const auto faded = [](int px) {
        const double x = -200 + 2 * (px + 0.5), t = std::clamp((x - 28) / 85, 0.0, 1.0);
        uint32_t want = 0;
        for (int shift : {0, 8, 16})
            want |= (uint32_t)(((MAPDX9_SATELLITE >> shift) & 0xff) * t + 0.5) << shift;
        return want;
    };
    const auto picture = Show(0, [&](const std::vector<uint32_t>& p) {
        return MapDx9Near(MapDx9At(p, 180, 100), MAPDX9_SATELLITE, 3) && MapDx9Near(MapDx9At(p, 50, 100), 0, 3);
    });
    for (int y : {5, 100, 195}) {
        SCOPED_TRACE(y);
        for (int px : {10, 50, 99, 104, 110}) {
            EXPECT_TRUE(MapDx9Near(MapDx9At(picture, px, y), 0, 3)) << px << ": " << std::hex << MapDx9At(picture, px, y);
        }
        for (int px : {120, 128, 136, 144, 152, 170, 250}) {
            EXPECT_TRUE(MapDx9Near(MapDx9At(picture, px, y), faded(px), 6))
                << px << ": " << std::hex << MapDx9At(picture, px, y) << " want " << faded(px);
        }
    }
}

}  // namespace
