// The map window's camera.
#include "game/ui/game/map/gmmapcamera.h"

#include <algorithm>
#include <cmath>

#include "game/const/constmission.h"

namespace {

// Keeps a smoothed centre on the world map and derives the visible area and the point conversions
// from it. Setup stores the rectangles but does not move the view; SetTarget does, through Clamp,
// which reads the area, frame size and zoom, so those must be set first. Update then carries the
// current centre towards the target, and FrameToMap and ViewFor work from that current centre, not
// from the target.
constexpr float kMapCameraZoomMin = 1.0f, kMapCameraZoomMax = 3.5f;
constexpr float kMapCameraSmoothTime = 1.0f;

bool MapCameraAllZero(const uint32_t r[4]) {
    return !r[0] && !r[1] && !r[2] && !r[3];
}

float MapCameraClampAxis(float p, uint32_t lo, uint32_t hi, float extent) {
    // Keeps the visible extent within the range: for 100 to 200 and an extent of 40, p = 110
    // becomes 120. An extent of 120 does not fit and gives the middle, 150. The test also keeps
    // std::clamp from getting a lower bound above its upper one.
    if (extent < (float)hi - (float)lo)
        return std::clamp(p, (float)lo + extent / 2, (float)hi - extent / 2);
    return ((float)lo + (float)hi) / 2;
}

}  // namespace

MapCameraSetup MapCameraSetupFor(const MissionClientData& row, uint32_t mapKind, bool imageMode,
                                 const float mapRect[4], const WorldData& world) {
    MapCameraSetup s;
    s.worldId = row.region;
    MapGetMissionWorldRectFor(row, mapKind, s.missionRect);
    if (imageMode) {
        const float w = std::floor((mapRect[2] - mapRect[0]) / MAP_WORLD_UNITS_PER_MAP_UNIT);
        const float h = std::floor((mapRect[3] - mapRect[1]) / MAP_WORLD_UNITS_PER_MAP_UNIT);
        // The image's rectangle starts at 0, 0. Negative sizes become 0 first, since converting a
        // negative float to unsigned is undefined.
        const uint32_t r[4] = {0, 0, w > 0 ? (uint32_t)w : 0, h > 0 ? (uint32_t)h : 0};
        std::copy(r, r + 4, s.missionRect);
        std::copy(r, r + 4, s.areaRect);
        return s;
    }
    // A mission without a rectangle becomes a point at its marker. A point never passes the strict
    // overlap test below, so the area is that point too and the centre stays on it.
    if (MapCameraAllZero(s.missionRect)) {
        const uint32_t r[4] = {row.markerX, row.markerY, row.markerX, row.markerY};
        std::copy(r, r + 4, s.missionRect);
    }
    const uint32_t area[4] = {world.originX, world.originY, world.width, world.height};
    const uint32_t* m = s.missionRect;
    const bool overlap =
        std::max(area[0], m[0]) < std::min(area[2], m[2]) && std::max(area[1], m[1]) < std::min(area[3], m[3]);
    const uint32_t* chosen = overlap ? area : m;
    std::copy(chosen, chosen + 4, s.areaRect);
    return s;
}

// The embedded variant drops the pointer it is given, so SetZoom cannot change a zoom it does not
// use.
CMapCamera::CMapCamera(bool floating, float* zoom) : m_floating(floating), m_zoom(floating ? zoom : nullptr) {
    m_smooth.smoothTime = kMapCameraSmoothTime;
}

void CMapCamera::Setup(const MapCameraSetup& setup) {
    m_setup = setup;
    const uint32_t* m = setup.missionRect;
    // Until UpdateFocus finds a player or marker, the focus is the mission's centre.
    m_focus = MapPoint{((float)m[0] + (float)m[2]) / 2, ((float)m[1] + (float)m[3]) / 2};
}

float CMapCamera::GetZoom() const {
    return m_floating && m_zoom ? *m_zoom : 1.0f;
}

void CMapCamera::SetZoom(float z, bool immediate) {
    if (m_zoom)
        *m_zoom = std::clamp(z, kMapCameraZoomMin, kMapCameraZoomMax);
    // A new zoom changes the visible extent, so the old target must be clamped again, even if no
    // zoom was stored.
    SetTarget(Target(), immediate);
}

void CMapCamera::SetFrameSize(float width, float height) {
    m_frameSize[0] = width;
    m_frameSize[1] = height;
}

MapPoint CMapCamera::Clamp(const MapPoint& p) const {
    const float zoom = GetZoom();
    const uint32_t* a = m_setup.areaRect;
    return MapPoint{MapCameraClampAxis(p.x, a[0], a[2], m_frameSize[0] / zoom),
                    MapCameraClampAxis(p.y, a[1], a[3], m_frameSize[1] / zoom)};
}

void CMapCamera::SetTarget(const MapPoint& point, bool immediate) {
    MapPoint target = point;
    if (!m_floating) {
        const uint32_t* m = m_setup.missionRect;
        target = MapPoint{((float)m[0] + (float)m[2]) / 2, ((float)m[1] + (float)m[3]) / 2};
        immediate = true;
    }
    target = Clamp(target);
    m_smooth.target = MathVec2{target.x, target.y};
    if (immediate) {
        // Value and velocity are reset together; a leftover velocity would make the next Update
        // drift off the target.
        m_smooth.value = m_smooth.target;
        m_smooth.velocity = MathVec2{0, 0};
    }
}

void CMapCamera::Update(float dt) {
    MathSmoothDamp2(&m_smooth, dt);
}

MapPoint CMapCamera::FrameToMap(float nx, float ny) const {
    const float zoom = GetZoom();
    // With the centre at x = 100, a width of 400 and zoom 2, nx = 1 gives 200. The y term is
    // subtracted because map y grows downwards while ny grows upwards.
    return MapPoint{m_smooth.value.x + nx * (m_frameSize[0] / zoom) / 2,
                    m_smooth.value.y - ny * (m_frameSize[1] / zoom) / 2};
}

MapPoint CMapCamera::MapToWorld(const MapPoint& m, const float mapRect[4]) const {
    // The mission's top-left corner maps to the left and the highest y of mapRect, so y is flipped
    // here.
    return MapPoint{(m.x - (float)m_setup.missionRect[0]) * MAP_WORLD_UNITS_PER_MAP_UNIT + mapRect[0],
                    mapRect[3] - (m.y - (float)m_setup.missionRect[1]) * MAP_WORLD_UNITS_PER_MAP_UNIT};
}

MapPoint CMapCamera::WorldToMap(float x, float y, const float mapRect[4]) const {
    return MapWorldToWorldMapFor(m_setup.missionRect, mapRect, x, y);
}

void CMapCamera::ClipView(float extent[2], float centre[2], const float c[4]) const {
    if (m_floating)
        return;
    const float w0 = extent[0], h0 = extent[1];
    const float w = c[2] - c[0], h = c[3] - c[1];
    extent[0] = w;
    extent[1] = h;
    // If 100 of 400 units are cut off, a client area starting at 0 moves the centre by 100 - 50 =
    // 50, and one starting at 100 moves it by -50. The vertical steps do the same with opposite
    // signs.
    if (c[0] < 1)
        centre[0] += w0 - w;
    if (c[1] < 1)
        centre[1] -= h0 - h;
    if (w < w0)
        centre[0] -= (w0 - w) / 2;
    if (h < h0)
        centre[1] += (h0 - h) / 2;
}

void CMapCamera::ViewFor(const float clientRect[4], float extent[2], float centre[2], float translation[2]) const {
    const float zoom = GetZoom();
    extent[0] = m_frameSize[0] / zoom;
    extent[1] = m_frameSize[1] / zoom;
    centre[0] = m_smooth.value.x;
    centre[1] = m_smooth.value.y;
    ClipView(extent, centre, clientRect);
    // Uses the values after clipping: a centre of (150, 80) and an extent of (200, 100) give (-50,
    // 130).
    translation[0] = -(centre[0] - extent[0] / 2);
    translation[1] = centre[1] + extent[1] / 2;
}

MapPoint CMapCamera::UpdateFocus(const MapCameraFocusSource& source, const float mapRect[4]) {
    // The player wins over the marker. With neither, the last focus stays. The target is not moved
    // here.
    if (source.hasPlayer)
        m_focus = WorldToMap(source.playerX, source.playerY, mapRect);
    else if (source.hasMarker)
        m_focus = WorldToMap(source.markerX, source.markerY, mapRect);
    return m_focus;
}
