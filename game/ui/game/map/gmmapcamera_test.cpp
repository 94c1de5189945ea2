// The map window's camera: setup, zoom, clamping, conversions, the embedded
// variant's clipping and the followed point.
#include <cmath>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmapcamera.h"
#include "testsupport/vh_test.h"

namespace {

// A mission of 400 x 300 map units at (2000, 1000) of world 0 (mapped
// 0..8192 x 0..9216); the game map 38,400 x 28,800 world units.
const float kCamTestMapRect[4] = {-19200, -14400, 19200, 14400};

// The copy takes its length from the list, so callers pass exactly four values: left, top, right
// and bottom in map units. Fields not set here stay zero.
MissionClientData CamTestRow(std::vector<uint32_t> explorable, uint32_t markerX = 0, uint32_t markerY = 0) {
    MissionClientData row{};
    row.region = 0;
    std::copy(explorable.begin(), explorable.end(), row.rectAlt);
    row.markerX = markerX;
    row.markerY = markerY;
    return row;
}

// Returns a camera that has already settled. Setup comes first because Focus() is taken from it,
// and the frame size comes before the immediate SetTarget because the clamp depends on how large
// the view is. The camera writes its zoom through the pointer, so the caller's float has to
// outlive it.
CMapCamera CamTestCamera(bool floating, float* zoom, const MissionClientData& row, float w, float h) {
    CMapCamera camera(floating, zoom);
    camera.Setup(MapCameraSetupFor(row, 1, false, kCamTestMapRect, *ConstWorldGet(0)));
    camera.SetFrameSize(w, h);
    camera.SetTarget(camera.Focus(), true);
    return camera;
}

TEST(MapCamera, SetupOfMissionsImagesAndMapsWithoutARectangle) {
    const WorldData& world0 = *ConstWorldGet(0);
    MapCameraSetup s = MapCameraSetupFor(CamTestRow({2000, 1000, 2400, 1300}), 1, false, kCamTestMapRect, world0);
    EXPECT_EQ(std::vector<uint32_t>(s.missionRect, s.missionRect + 4), std::vector<uint32_t>({2000, 1000, 2400, 1300}));
    EXPECT_EQ(std::vector<uint32_t>(s.areaRect, s.areaRect + 4), std::vector<uint32_t>({0, 0, 8192, 9216}));
    // Image mode: the map's own size from (0, 0).
    s = MapCameraSetupFor(CamTestRow({2000, 1000, 2400, 1300}), 1, true, kCamTestMapRect, world0);
    EXPECT_EQ(std::vector<uint32_t>(s.missionRect, s.missionRect + 4), std::vector<uint32_t>({0, 0, 400, 300}));
    EXPECT_EQ(std::vector<uint32_t>(s.areaRect, s.areaRect + 4), std::vector<uint32_t>({0, 0, 400, 300}));
    // No rectangle: the map's point, and the area collapses to it.
    s = MapCameraSetupFor(CamTestRow({0, 0, 0, 0}, 3000, 4000), 1, false, kCamTestMapRect, world0);
    EXPECT_EQ(std::vector<uint32_t>(s.missionRect, s.missionRect + 4), std::vector<uint32_t>({3000, 4000, 3000, 4000}));
    EXPECT_EQ(std::vector<uint32_t>(s.areaRect, s.areaRect + 4), std::vector<uint32_t>({3000, 4000, 3000, 4000}));
}

TEST(MapCamera, RoundTripsOfBothVariants) {
    float zoom = 2.0f;
    const MissionClientData row = CamTestRow({2000, 1000, 2400, 1300});
    for (bool floating : {true, false}) {
        CMapCamera camera = CamTestCamera(floating, &zoom, row, 640, 480);
        const float frame[][2] = {{0, 0}, {-1, -1}, {1, 1}, {0.25f, -0.75f}, {-0.6f, 0.3f}};
        for (const auto& f : frame) {
            // Frame coordinates run from -1 to 1. Going on to world units and back must land on
            // the same map point; 1e-3 leaves room for float rounding, whose steps near 2000 are
            // about 0.0001.
            const MapPoint m = camera.FrameToMap(f[0], f[1]);
            const MapPoint w = camera.MapToWorld(m, kCamTestMapRect);
            const MapPoint back = camera.WorldToMap(w.x, w.y, kCamTestMapRect);
            EXPECT_NEAR(back.x, m.x, 1e-3) << floating << " " << f[0] << ", " << f[1];
            EXPECT_NEAR(back.y, m.y, 1e-3) << floating << " " << f[0] << ", " << f[1];
        }
        // The frame's centre is the camera's centre; up on the frame is north.
        const MapPoint c = camera.FrameToMap(0, 0);
        EXPECT_FLOAT_EQ(c.x, 2200);
        EXPECT_FLOAT_EQ(c.y, 1150);
        EXPECT_LT(camera.FrameToMap(0, 1).y, c.y);
    }
}

TEST(MapCamera, ZoomExtentsAndClamping) {
    float zoom = 1.0f;
    CMapCamera camera = CamTestCamera(true, &zoom, CamTestRow({2000, 1000, 2400, 1300}), 700, 350);
    struct Case {
        float zoom, width, height;
    };
    // The extent is the frame's size divided by the zoom: 700 / 3.5 = 200 and 350 / 3.5 = 100.
    // Zooms of 5 and 0.5 lie outside the range of 1 to 3.5 and must give the extents of its ends.
    const Case cases[] = {{1, 700, 350}, {3.5f, 200, 100}, {5, 200, 100}, {0.5f, 700, 350}};
    for (const Case& c : cases) {
        camera.SetZoom(c.zoom, true);
        // Frame y points up and map y points down, so (-1, 1) is the corner with the smallest map
        // x and y, and both differences come out positive.
        const MapPoint a = camera.FrameToMap(-1, 1), b = camera.FrameToMap(1, -1);
        EXPECT_NEAR(b.x - a.x, c.width, 1e-3) << c.zoom;
        EXPECT_NEAR(b.y - a.y, c.height, 1e-3) << c.zoom;
        EXPECT_GE(zoom, 1.0f);
        EXPECT_LE(zoom, 3.5f);
    }
    // Kept inside the world's area: the view's half-extent from its edges.
    camera.SetZoom(1, true);
    camera.SetTarget(MapPoint{-500, 99999}, true);
    // With a view of 700 x 350, the centre may come no nearer than 350 to the left edge at 0 and
    // no nearer than 175 to the bottom edge at 9216.
    EXPECT_FLOAT_EQ(camera.Current().x, 350);
    EXPECT_FLOAT_EQ(camera.Current().y, 9216 - 175);
    // Not immediate: the target moves, the centre follows over time.
    camera.SetTarget(MapPoint{4000, 4000}, false);
    EXPECT_FLOAT_EQ(camera.Current().x, 350);
    // Ten seconds in steps of a sixtieth. The tolerances, 50 on a way of 3650 and 250 on a way of
    // 5041, ask that the centre has nearly arrived, not that it has stopped.
    for (int i = 0; i < 600; ++i)
        camera.Update(1.0f / 60);
    EXPECT_NEAR(camera.Current().x, 4000, 50);
    EXPECT_NEAR(camera.Current().y, 4000, 250);
}

TEST(MapCamera, SmallMapsStayCentredAndPointMissionsCannotMove) {
    float zoom = 1.0f;
    // Image mode: a map of 400 x 300 units in a view of 1000 x 200.
    CMapCamera camera(true, &zoom);
    camera.Setup(MapCameraSetupFor(CamTestRow({2000, 1000, 2400, 1300}), 1, true, kCamTestMapRect,
                                   *ConstWorldGet(0)));
    camera.SetFrameSize(1000, 200);
    camera.SetTarget(MapPoint{0, 0}, true);
    EXPECT_FLOAT_EQ(camera.Current().x, 200);  // narrower than the view: centred
    EXPECT_FLOAT_EQ(camera.Current().y, 100);  // taller: kept inside
    // Half the view's height is 100, so y may run from 100 to 300 - 100 = 200. The view's width of
    // 1000 exceeds the map's 400, so x rests at 400 / 2 for every target.
    camera.SetTarget(MapPoint{9999, 9999}, true);
    EXPECT_FLOAT_EQ(camera.Current().x, 200);
    EXPECT_FLOAT_EQ(camera.Current().y, 200);

    // A mission without a rectangle: wherever it is asked to go, it stays.
    CMapCamera point = CamTestCamera(true, &zoom, CamTestRow({0, 0, 0, 0}, 3000, 4000), 640, 480);
    // The area of such a mission has equal minimum and maximum, so it is smaller than the view and
    // the camera is held at its one point.
    for (MapPoint p : {MapPoint{0, 0}, MapPoint{8000, 9000}, MapPoint{3100, 3900}}) {
        point.SetTarget(p, true);
        EXPECT_FLOAT_EQ(point.Current().x, 3000);
        EXPECT_FLOAT_EQ(point.Current().y, 4000);
    }
    // Every world point converts to the mission's corner.
    const MapPoint w = point.WorldToMap(1234, -5678, kCamTestMapRect);
    EXPECT_FLOAT_EQ(w.x, 3000);
    EXPECT_FLOAT_EQ(w.y, 4000);
}

TEST(MapCamera, EmbeddedCameraKeepsToTheMissionAndAnchorsAClippedFrame) {
    CMapCamera camera = CamTestCamera(false, nullptr, CamTestRow({2000, 1000, 2400, 1300}), 400, 300);
    EXPECT_FALSE(camera.IsFloating());
    EXPECT_EQ(camera.GetZoom(), 1.0f);
    camera.SetTarget(MapPoint{100, 100}, false);
    EXPECT_FLOAT_EQ(camera.Current().x, 2200);
    EXPECT_FLOAT_EQ(camera.Current().y, 1150);
    camera.SetZoom(3, false);
    EXPECT_EQ(camera.GetZoom(), 1.0f);

    struct Case {
        const char* what;
        float client[4];
        float extent[2], centre[2];
    };
    // Client rectangles are left, bottom, right, top, and what stays visible keeps its place on
    // the map. Cut on the left to a width of 300, the view shows x 2100 to 2400, centre 2250; cut
    // on the right it shows 2000 to 2300, centre 2150. Cut at the bottom to a height of 200, it
    // shows y 1000 to 1200, centre 1100.
    const Case cases[] = {
        {"whole", {10, 10, 410, 310}, {400, 300}, {2200, 1150}},
        {"clipped on the left", {0, 10, 300, 310}, {300, 300}, {2250, 1150}},
        {"clipped at the bottom", {10, 0, 410, 200}, {400, 200}, {2200, 1100}},
        {"clipped on the right and top", {10, 10, 310, 110}, {300, 100}, {2150, 1250}},
    };
    for (const Case& c : cases) {
        float extent[2], centre[2], translation[2];
        camera.ViewFor(c.client, extent, centre, translation);
        EXPECT_FLOAT_EQ(extent[0], c.extent[0]) << c.what;
        EXPECT_FLOAT_EQ(extent[1], c.extent[1]) << c.what;
        EXPECT_FLOAT_EQ(centre[0], c.centre[0]) << c.what;
        EXPECT_FLOAT_EQ(centre[1], c.centre[1]) << c.what;
        // The translation brings the view's left and bottom map edges to the origin. For the whole
        // frame that is -(2200 - 200) = -2000 and 1150 + 150 = 1300.
        EXPECT_FLOAT_EQ(translation[0], -(c.centre[0] - c.extent[0] / 2)) << c.what;
        EXPECT_FLOAT_EQ(translation[1], c.centre[1] + c.extent[1] / 2) << c.what;
    }
    // The floating camera ignores the client rectangle.
    float zoom = 1;
    CMapCamera floating = CamTestCamera(true, &zoom, CamTestRow({2000, 1000, 2400, 1300}), 400, 300);
    float extent[2], centre[2], translation[2];
    const float clipped[4] = {0, 0, 100, 100};
    floating.ViewFor(clipped, extent, centre, translation);
    EXPECT_FLOAT_EQ(extent[0], 400);
    EXPECT_FLOAT_EQ(centre[0], 2200);
}

TEST(MapCamera, FocusFollowsThePlayerElseTheMarkerElseStays) {
    float zoom = 1;
    CMapCamera camera = CamTestCamera(true, &zoom, CamTestRow({2000, 1000, 2400, 1300}), 400, 300);
    EXPECT_FLOAT_EQ(camera.Focus().x, 2200);
    MapCameraFocusSource source;
    source.hasMarker = true;
    // One map unit is 96 world units and world y points north, so this marker lies 10 units right
    // of and 20 below the mission's corner at (2000, 1000).
    source.markerX = -19200 + 96 * 10;
    source.markerY = 14400 - 96 * 20;
    MapPoint f = camera.UpdateFocus(source, kCamTestMapRect);
    EXPECT_FLOAT_EQ(f.x, 2010);
    EXPECT_FLOAT_EQ(f.y, 1020);
    // hasMarker stays set, so the result shows that the player takes precedence.
    source.hasPlayer = true;
    source.playerX = -19200 + 96 * 100;
    source.playerY = 14400 - 96 * 50;
    f = camera.UpdateFocus(source, kCamTestMapRect);
    EXPECT_FLOAT_EQ(f.x, 2100);
    EXPECT_FLOAT_EQ(f.y, 1050);
    // With neither source the focus keeps its last value and does not fall back to the mission's
    // centre at (2200, 1150).
    f = camera.UpdateFocus(MapCameraFocusSource{}, kCamTestMapRect);
    EXPECT_FLOAT_EQ(f.x, 2100);
    EXPECT_FLOAT_EQ(f.y, 1050);
}

}  // namespace
