// The view state of one map window: which part of the map it shows, at
// which zoom, the point it follows, and how frame, map and world points
// convert into one another. Two variants: the floating map window (free pan
// and zoom, the zoom kept in the game UI context) and the map embedded in
// the world map (zoom 1, fixed on the mission, anchored when its frame is
// clipped).
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "game/ui/game/map/gmmapgeo.h"

struct MissionClientData;
struct WorldData;

// Where the camera stands for the current map.
struct MapCameraSetup {
    uint32_t worldId = 0;
    uint32_t missionRect[4] = {};  // the mission on the world map
    uint32_t areaRect[4] = {};     // the centre stays inside it
};

// The setup from the current map's row and map kind, whether the map window
// shows the map's own image (image mode), the game map's rectangle (world
// units) and the world row of the row's world.
MapCameraSetup MapCameraSetupFor(const MissionClientData& row, uint32_t mapKind, bool imageMode,
                                 const float mapRect[4], const WorldData& world);

// What UpdateFocus follows: the player's agent when it has a valid view,
// else the selected marker when the character client knows it.
struct MapCameraFocusSource {
    bool hasPlayer = false;
    float playerX = 0, playerY = 0;  // world units
    bool hasMarker = false;
    float markerX = 0, markerY = 0;  // world units
};

class CMapCamera {
public:
    // zoom: the game UI context's map zoom for the floating variant (null
    // for the embedded one, whose zoom is 1).
    CMapCamera(bool floating, float* zoom);

    void Setup(const MapCameraSetup& setup);
    bool IsFloating() const { return m_floating; }
    float GetZoom() const;
    // Stores clamp(z, 1, 3.5) as the zoom, then moves to the target again.
    void SetZoom(float z, bool immediate);
    void SetFrameSize(float width, float height);
    // Floating: the target is the point kept inside the area (and the
    // current centre too when immediate). Embedded: always the mission's
    // centre, at once.
    void SetTarget(const MapPoint& point, bool immediate);
    MapPoint Clamp(const MapPoint& p) const;
    // Advances the smoothing of the centre towards the target.
    void Update(float dt);

    // A frame point normalized to -1..1 (y up) as a map point.
    MapPoint FrameToMap(float nx, float ny) const;
    // World-map units to world units and back, over the game map's
    // rectangle (world units, y up).
    MapPoint MapToWorld(const MapPoint& m, const float mapRect[4]) const;
    MapPoint WorldToMap(float x, float y, const float mapRect[4]) const;
    // Embedded: the extent becomes the client rectangle's size and the
    // centre moves so that a clipped frame keeps the map where the whole
    // frame would show it. Floating: nothing.
    void ClipView(float extent[2], float centre[2], const float clientRect[4]) const;
    // The view for drawing: the extent and centre after ClipView, and the
    // view translation (-(cx - w / 2), cy + h / 2).
    void ViewFor(const float clientRect[4], float extent[2], float centre[2], float translation[2]) const;

    MapPoint UpdateFocus(const MapCameraFocusSource& source, const float mapRect[4]);
    MapPoint Focus() const { return m_focus; }
    MapPoint Current() const { return MapPoint{m_smooth.value.x, m_smooth.value.y}; }
    MapPoint Target() const { return MapPoint{m_smooth.target.x, m_smooth.target.y}; }
    const MapCameraSetup& Setup() const { return m_setup; }

private:
    bool m_floating;
    float* m_zoom;
    MapPoint m_focus = {0, 0};
    float m_frameSize[2] = {0, 0};
    MathSmoothDampValue2 m_smooth = {};
    MapCameraSetup m_setup;
};
