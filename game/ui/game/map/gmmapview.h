// The map of one world drawn as a stack of layers in view space (world-map
// x and -y): the parchment painting, the satellite picture showing what the
// character explored, the chunk tiles streamed in when zoomed in, the
// faction frontier, a drifting pattern, two quest markers and the border
// that frames the mapped area. A plain object: the mission map's view layer
// and the world map window each embed one and drive it from their frame
// messages (every frame: the visible and view rectangles, the player's
// position, Update, then Draw and DrawMarker).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/gr/grdyn.h"
#include "game/ui/game/map/gmmapchunk.h"
#include "game/ui/game/map/gmmapfrontier.h"
#include "game/ui/game/map/gmmapgeo.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/game/map/gmmapsatellite.h"

// What the view reads of the game: the explored cells and the rules' state
// (the owners give MapExploredGridGet and MapRuleStateGet, the clients'),
// and the chunk files' paths (null: the archive's).
struct MapViewSources {
    MapExploredGridProc grid = nullptr;
    MapRuleState (*rules)() = nullptr;
    MapChunkPathProc chunkPath = nullptr;
    // The player's footprint grid: width and height in cells of 1152 world
    // units, one 16-bit word a cell, row by row (the agent view's
    // AvGetFootprintGrid); null: no footprints.
    void (*footprints)(uint32_t* width, uint32_t* height, const uint16_t** cells) = nullptr;
};

// One model of across x down tiles over rect (view space), row by row from
// the top, each a quad with its material; T texels per tile side, a texel
// (rect width) / (across x T) units, a tile T - 1 texels wide with overlap
// (T without); texture coordinates 0.5 / T .. 1 - 0.5 / T.
HGrModel MapBuildTileGrid(const float rect[4], uint32_t across, uint32_t down, uint32_t texelsX, uint32_t texelsY,
                          bool overlap, const HGrMaterial* materials);

class CMapView {
public:
    void Create(uint32_t world, bool animated, const MapViewSources& sources);
    void Destroy();

    void Update(float dt);
    void SetVisibleRect(const float rect[4]);
    void SetViewRect(const float rect[4]);
    void SetContentRect(const float rect[4]);
    void SetMissionRect(const uint32_t rect[4]);
    void SetTransparency(float value);
    void SetDetailAmount(float amount);
    void SetMarkerScale(float scale) { m_markerScale = scale; }
    void SetPlayerPosition(const MapPoint& point);
    void SetQuestMarkers(int32_t quest, const MapPoint& p0, const MapPoint& p1);
    void ClearQuestMarkers();
    void ShowFootprints(bool show) { m_footprintsShown = show; }
    void OnExplorationChanged(const float rect[4]);
    void OnFrontierChanged();
    void Draw();
    void DrawMarker();

    // For the owners' tests.
    float Clock() const { return m_clock; }
    uint32_t DrawnMarker() const { return m_drawnMarker; }
    uint32_t MarkerAlpha() const { return m_markerAlpha; }
    float MarkerAngle(uint32_t k) const { return m_markerAngle[k]; }
    const float* BorderOuterRect() const { return m_borderOuter; }
    HGrModel BorderModel() const { return m_border; }
    HGrModel ParchmentModel() const { return m_parchment; }
    HGrModel SatelliteModel() const { return m_satelliteGrid; }
    HGrModel PatternModel() const { return m_pattern; }
    HGrModel OverlayModel(uint32_t k) const { return k ? m_layerB : m_layerA; }
    HGrModel MarkerModel(uint32_t k) const { return m_markerModel[k]; }
    CMapChunkCache& Chunks() { return m_chunks; }
    const std::vector<MapPoint>& FootprintPoints() const { return m_footprintPoints; }
    const std::vector<HGrModel>& FrontierModels() const { return m_frontierModels; }
    HGrModel FootprintModel() const { return m_footprintModel; }
    uint32_t FootprintRebuilds() const { return m_footprintRebuilds; }
    CMapSatelliteLayer& Satellite() { return m_satellite; }

private:
    void EndGroup();
    void RebuildBorder();
    void UpdateVisibleChunks();
    void UpdateFootprints();

    CMapChunkCache m_chunks;
    CMapSatelliteLayer m_satellite;
    CMapFrontier m_frontier;
    MapViewSources m_sources;
    std::vector<HGrModel> m_frontierModels;
    std::vector<HGrTexture> m_textures;    // every texture the view made
    std::vector<HGrMaterial> m_materials;  // every material the view made
    HGrModel m_layerA = nullptr, m_layerB = nullptr, m_pattern = nullptr, m_border = nullptr;
    HGrModel m_parchment = nullptr, m_satelliteGrid = nullptr;
    HGrModel m_markerModel[2] = {nullptr, nullptr};
    HGrMaterial m_borderMaterial = nullptr;
    HGrDynaset m_footprintDynaset = nullptr;
    HGrModel m_footprintModel = nullptr;
    bool m_footprintsShown = false;
    uint32_t m_lastPlayerCell[2] = {~0u, ~0u};
    std::vector<MapPoint> m_footprintPoints;
    uint32_t m_footprintRebuilds = 0;
    bool m_animated = false;
    bool m_firstUpdate = true;
    float m_borderOuter[4] = {};
    float m_content[4] = {};
    uint32_t m_visibleColumns = 0, m_visibleRows = 0;
    int32_t m_firstColumn = 0, m_firstRow = 0;
    float m_lastVisible[2] = {-1, -1};
    MapPoint m_player = {0, 0};
    int32_t m_quest = -1;
    MapPoint m_marker[2] = {};
    float m_markerAngle[2] = {0, 0};
    uint32_t m_drawnMarker = 1;
    uint32_t m_markerAlpha = 0;
    std::vector<uint32_t> m_groupBounds;
    std::vector<HGrModel> m_drawList;
    float m_clock = 0;
    float m_transparency = 0;
    float m_viewRect[4] = {};
    uint32_t m_missionRect[4] = {};
    float m_amount = 1;
    float m_markerScale = 1;
    uint32_t m_world = 0;
    uint32_t m_chunkCX = 0, m_chunkCY = 0;
};
