// The compass markers: which markers show, their icon cells and atlas
// groups, their places and alphas on the disc, and picking them by a
// compass point or a world point.
#include <cmath>

#include "game/ui/game/compass/cp_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using cptest::World;

// A map of 256 x 256 texels whose explored area starts at world texel
// (64, 0); 16 x 16 explored blocks.
class CompassMarkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        World() = cptest::CpWorld{};
        World().mapRect[2] = World().mapRect[3] = 96 * 256;
        World().chunkRect[0] = 64;
        World().chunkRect[2] = 320;
        World().chunkRect[3] = 256;
        World().exploredW = 16;
        World().exploredH = 16;
        World().exploredBits.assign(8, 0);
    }
    // World point of map texel (tx, ty), in the texel's middle.
    static MathVec2 Texel(float tx, float ty) { return {(tx + 0.5f) * 96, 96 * 256 - (ty + 0.5f) * 96}; }
    static CompassMarker Marker(uint32_t id, MathVec2 p, uint32_t flags) { return {id, p.x, p.y, 0, flags, 9000 + id}; }
    static void SetBit(uint32_t bit) { World().exploredBits[bit / 32] |= 1u << (bit % 32); }
};

TEST_F(CompassMarkersTest, VisibilityOfMarkers) {
    // Texel (10, 20) of the map is explored texel (74, 20): block (2, 0).
    const MathVec2 explored = Texel(10, 20);
    const MathVec2 unexplored = Texel(10, 40);   // block (2, 1)
    SetBit(2);
    struct Case {
        const char* what;
        MathVec2 at;
        uint32_t flags;
        void (*setup)();
        bool shown;
    };
    const Case cases[] = {
        {"not for the compass", explored, 0, nullptr, false},
        {"any ground but not for the compass", unexplored, COMPASS_MARKER_ANY_GROUND, nullptr, false},
        {"explored block", explored, COMPASS_MARKER_SHOWN, nullptr, true},
        {"unexplored block", unexplored, COMPASS_MARKER_SHOWN, nullptr, false},
        {"unexplored, any ground", unexplored, COMPASS_MARKER_SHOWN | COMPASS_MARKER_ANY_GROUND, nullptr, true},
        {"unexplored, the map fully explored", unexplored, COMPASS_MARKER_SHOWN,
         [] { World().fullyExplored = true; }, true},
        {"no explored map", unexplored, COMPASS_MARKER_SHOWN, [] { World().exploredW = 0; }, true},
        {"left of the explored map", Texel(-100, 20), COMPASS_MARKER_SHOWN, nullptr, false},
        {"right of the explored dims", Texel(500, 20), COMPASS_MARKER_SHOWN,
         [] { World().exploredBits.assign(64, 0xFFFFFFFFu); }, false},
        {"below the explored dims", Texel(10, 520), COMPASS_MARKER_SHOWN,
         [] { World().exploredBits.assign(64, 0xFFFFFFFFu); }, false},
        {"bits past the array", Texel(10, 500), COMPASS_MARKER_SHOWN,
         [] { World().exploredBits.assign(7, 0xFFFFFFFFu); }, false},
        {"last bit of the array", Texel(10, 460), COMPASS_MARKER_SHOWN,
         [] { World().exploredBits.assign(8, 0xFFFFFFFFu); }, true},
        // An empty explored area takes its corner: block (2, 0) here.
        {"empty area", unexplored, COMPASS_MARKER_SHOWN, [] { World().chunkRect[2] = 64; }, true},
    };
    for (const Case& c : cases) {
        SetUp();
        SetBit(2);
        if (c.setup)
            c.setup();
        CompassMarkers markers(cptest::Fake(), {0, 0, 256, 256});
        EXPECT_EQ(markers.IsVisible(Marker(1, c.at, c.flags)), c.shown) << c.what;
    }
}

TEST_F(CompassMarkersTest, ExploringShowsAMarkerOnRefresh) {
    World().markers[3] = Marker(3, Texel(10, 40), COMPASS_MARKER_SHOWN);
    CompassMarkers markers(cptest::Fake(), {0, 0, 256, 256});
    EXPECT_FALSE(markers.VisibleEntry(3));
    EXPECT_NE(markers.CellOf(3), 0xFFFFFFFFu);  // meant for the compass: its icon is drawn
    SetBit(2 + 16);
    EXPECT_FALSE(markers.VisibleEntry(3));
    markers.RefreshVisibility();
    EXPECT_TRUE(markers.VisibleEntry(3));
}

TEST(CompassMarkerAlpha, FadesTowardTheCentre) {
    struct Case {
        float g;
        bool highlighted;
        uint32_t alpha;
    };
    const Case cases[] = {
        {0.0f, false, 0},   {0.05f, false, 77},  {0.1f, false, 155}, {0.2f, false, 158},
        {0.328f, false, 158}, {0.36f, false, 171}, {0.40625f, false, 191}, {0.5f, false, 191},
        {0.0f, true, 255},  {0.5f, true, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompassMarkerAlpha(c.g, c.highlighted), c.alpha) << c.g << (c.highlighted ? " lit" : "");
}

TEST_F(CompassMarkersTest, LayoutPutsFarMarkersOnTheRim) {
    World().fullyExplored = true;
    World().markers[1] = Marker(1, {9000, 0}, COMPASS_MARKER_SHOWN);  // far east
    World().markers[2] = Marker(2, {0, 0}, COMPASS_MARKER_SHOWN);     // at the centre
    World().markers[3] = Marker(3, {0, -2000}, COMPASS_MARKER_SHOWN);
    const MathRect disc{0, 20, 256, 276};
    CompassMarkers markers(cptest::Fake(), disc);
    markers.Layout({0, 0}, {0, 1});
    ASSERT_EQ(markers.GroupCount(), 1u);
    const auto& v = markers.GroupVertices(0);
    ASSERT_EQ(v.size(), 12u);
    // Marker 1: on the rim to the right, half size 16, alpha 191, cell 0.
    struct Want {
        float x, y, u, v;
    };
    const Want quad[4] = {{216, 164, 0, 0}, {248, 164, 0.25f, 0}, {216, 132, 0, 0.25f}, {248, 132, 0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        // The distance comes from the fast square root: within a pixel.
        EXPECT_NEAR(v[i].x, quad[i].x, 0.5f) << i;
        EXPECT_NEAR(v[i].y, quad[i].y, 0.5f) << i;
        EXPECT_EQ(v[i].u, quad[i].u);
        EXPECT_EQ(v[i].v, quad[i].v);
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].color, 0xBFFFFFFFu) << i;
    }
    // Marker 2 at the centre: transparent; cell 1's corner.
    EXPECT_EQ(v[4].color, 0x00FFFFFFu);
    EXPECT_EQ(v[4].u, 0.25f);
    EXPECT_NEAR(v[4].x, 128 - 16, 0.01f);
    // Marker 3 below, turned with the compass: facing south it is up.
    markers.Highlight(3);
    markers.Layout({0, 0}, {0, -1});
    const auto& w = markers.GroupVertices(0);
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(w[8].color, 0xFFFFFFFFu);
    const float up = 2000 * 0.40625f / 4500 * 256;
    EXPECT_NEAR(w[8].y, 128 + 20 + up + 16, 0.2f);
    // Far east faces left when facing south.
    EXPECT_NEAR(w[0].x, 24 - 16, 0.5f);
}

TEST_F(CompassMarkersTest, IconsFillSixteenCellsPerGroupAndKeepTheirCell) {
    World().fullyExplored = true;
    for (uint32_t id = 1; id <= 17; ++id)
        World().markers[id * 3] = Marker(id * 3, {id * 10.0f, 0}, COMPASS_MARKER_SHOWN);
    World().markers[100] = Marker(100, {0, 0}, 0);  // not for the compass: no cell
    CompassMarkers markers(cptest::Fake(), {0, 0, 256, 256});
    ASSERT_EQ(markers.GroupCount(), 2u);
    EXPECT_EQ(markers.CellOf(3 * 16), 15u);
    EXPECT_EQ(markers.CellOf(3 * 17), 16u);
    EXPECT_EQ(markers.CellOf(100), 0xFFFFFFFFu);
    markers.Layout({0, 0}, {0, 1});
    EXPECT_EQ(markers.GroupVertices(0).size(), 64u);
    ASSERT_EQ(markers.GroupVertices(1).size(), 4u);
    EXPECT_EQ(markers.GroupVertices(1)[0].u, 0.0f);
    EXPECT_EQ(markers.GroupVertices(1)[0].v, 0.0f);
    // Cell 15 sits in the atlas's last row and column.
    EXPECT_EQ(markers.GroupVertices(0)[60].u, 0.75f);
    EXPECT_EQ(markers.GroupVertices(0)[60].v, 0.75f);

    // A refresh redraws the icon into the same cell; the next new marker
    // takes the next cell.
    const size_t drawn = markers.IconsDrawn().size();
    CompassMarker moved = World().markers[9];
    moved.x = 500;
    World().markers[9] = moved;
    markers.AddOrRefresh(moved);
    EXPECT_EQ(markers.CellOf(9), 2u);
    ASSERT_EQ(markers.IconsDrawn().size(), drawn + 1);
    EXPECT_EQ(markers.IconsDrawn().back(), std::make_pair(9u, 2u));
    markers.AddOrRefresh(Marker(200, {0, 0}, COMPASS_MARKER_SHOWN));
    EXPECT_EQ(markers.CellOf(200), 17u);
}

TEST_F(CompassMarkersTest, MarkerIdsPastTheCeilingAreRefused) {
    vhtest::LogCapture log;
    World().fullyExplored = true;
    CompassMarkers markers(cptest::Fake(), {0, 0, 256, 256});
    markers.AddOrRefresh(Marker(0x400, {0, 0}, COMPASS_MARKER_SHOWN));
    markers.AddOrRefresh(Marker(0, {0, 0}, COMPASS_MARKER_SHOWN));
    EXPECT_EQ(markers.GroupCount(), 0u);
    EXPECT_EQ(log.Count(1, L"Compass: marker id"), 2u);
    markers.AddOrRefresh(Marker(0x3FF, {0, 0}, COMPASS_MARKER_SHOWN));
    EXPECT_EQ(markers.CellOf(0x3FF), 0u);
}

TEST_F(CompassMarkersTest, PickAndNearRadiiAndTies) {
    World().fullyExplored = true;
    // Disc of height 256: the pick radius is 12 pixels, the near radius
    // 12 / 256 of 4500 / 0.40625 world units (519.23).
    World().markers[4] = Marker(4, {0, 0}, COMPASS_MARKER_SHOWN);
    World().markers[5] = Marker(5, {0, 0}, COMPASS_MARKER_SHOWN);       // same place as 4
    World().markers[6] = Marker(6, {0, 3000}, COMPASS_MARKER_SHOWN);
    World().markers[7] = Marker(7, {0, -3000}, 0);                      // hidden
    CompassMarkers markers(cptest::Fake(), {0, 0, 256, 256});
    markers.Layout({0, 0}, {0, 1});
    struct PickCase {
        MathVec2 point;
        uint32_t want;
    };
    const float y6 = 128 + 3000 * 0.40625f / 4500 * 256;
    const float y7 = 128 - 3000 * 0.40625f / 4500 * 256;
    const PickCase picks[] = {
        {{128, 128}, 4},          // tie: the earlier entry
        {{128 + 11.9f, 128}, 4},
        {{128 + 12.01f, 128}, 0},
        {{128, y6 - 5}, 6},
        {{128, y7}, 0},           // hidden markers are not picked
    };
    for (const PickCase& p : picks) {
        MathVec2 at{-1, -1};
        EXPECT_EQ(markers.Pick(p.point, &at), p.want) << p.point.x << "," << p.point.y;
        if (p.want == 6) {
            EXPECT_NEAR(at.y, y6, 0.01f);
        }
    }
    struct NearCase {
        MathVec2 world;
        uint32_t want;
    };
    const NearCase nears[] = {
        {{0, 0}, 5},          // tie: the later entry
        {{519, 0}, 5},
        {{520, 0}, 0},
        {{0, 2600}, 6},
        {{0, -3000}, 0},
    };
    for (const NearCase& n : nears)
        EXPECT_EQ(markers.Near(n.world), n.want) << n.world.x << "," << n.world.y;

    // A removed marker is no longer laid out or picked.
    World().markers.erase(5);
    World().markers.erase(4);
    markers.Layout({0, 0}, {0, 1});
    EXPECT_EQ(markers.Pick({128, 128}, nullptr), 0u);
    EXPECT_EQ(markers.Near({0, 0}), 0u);
    EXPECT_EQ(markers.GroupVertices(0).size(), 4u);
}

}  // namespace
