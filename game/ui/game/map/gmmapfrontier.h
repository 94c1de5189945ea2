// The faction frontier of the world map: in the world of the two rival
// factions every location held by a faction radiates influence, and the
// border is where both factions' shares are equal. The field is sampled on
// a raster, its zero line traced by marching squares into chains of
// crossings, and each chain turned into a textured strip 32 units wide on
// one faction's side of the line, fading out where the other faction's
// influence is weak. The map view owns one frontier and draws its models.
//
// CMapFrontierField is the arithmetic (no graphics, no clients);
// CMapFrontier adds the line types' materials and models and reads the
// control points from the mission table.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

struct MapRuleState;

constexpr uint32_t MAP_FRONTIER_LINE_TYPES = 2;  // one per faction, in world 2 only
constexpr float MAP_FRONTIER_STRIP_WIDTH = 32.0f;

// The field at a point for one faction's line type: value (its zero line is
// the border), gradient and the other faction's summed influence.
struct MapFrontierSample {
    float value = 0;
    float gx = 0, gy = 0;
    float other = 0;
};

// A crossing of the zero line on a raster edge: a node of a chain (indices
// into the node array, -1 for none).
struct MapFrontierNode {
    int32_t prev = -1, next = -1;
    float x = 0, y = 0;
    float gx = 0, gy = 0;
    float other = 0;
};

// The sampling raster: samples at (x0 + i c, y0 + j c), i in 1..columns,
// j in 1..rows.
struct MapFrontierRaster {
    float x0 = 0, y0 = 0;
    uint32_t columns = 0, rows = 0;
    float cellSize = 0;
};

// A strip vertex: position, ARGB colour (alpha over white), texture u, v.
struct MapFrontierVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct MapFrontierStripStats {
    uint32_t chains = 0;    // chains walked
    uint32_t runs = 0;      // strip pieces started (a restart each)
    uint32_t segments = 0;  // segments emitted
};

class CMapFrontierField {
public:
    CMapFrontierField();

    // Half-influence distance, where the near law hands over to the linear
    // tail, where influence ends, and the bias subtracted from the value.
    // True when anything changed (beyond 0.01, the bias beyond 0.0001).
    bool SetFalloff(float halfDistance, float start, float end, float bias);
    void SetCellSize(float cellSize) { m_cellSize = cellSize; }
    void SetAlphaBand(float low, float high) {
        m_alphaLow = low;
        m_alphaHigh = high;
    }
    // True when the point is new, changed faction or moved beyond 0.001.
    bool SetControlPoint(uint32_t locationId, uint32_t faction, float x, float y);
    // True when there was one.
    bool RemoveControlPoint(uint32_t locationId);
    uint32_t ControlPointCount() const { return (uint32_t)m_points.size(); }

    MapFrontierSample Sample(uint32_t faction, float x, float y) const;
    // 0 at or below the alpha band's low end, 255 from its high end.
    uint32_t Alpha(float otherInfluence) const;
    // The raster over the control points padded by the falloff end.
    MapFrontierRaster RasterBounds() const;
    // The field's values over the raster, row by row (columns x rows).
    void SampleRaster(uint32_t faction, const MapFrontierRaster& raster, std::vector<float>* values) const;
    // The chains of the zero line: the nodes and one node of every chain
    // (its head, or a fixed node of a closed loop).
    void Contour(uint32_t faction, const MapFrontierRaster& raster, std::vector<MapFrontierNode>* nodes,
                 std::vector<int32_t>* chains) const;
    // The strips of every chain (width factor w scales the texture's run).
    void BuildStrips(const std::vector<MapFrontierNode>& nodes, const std::vector<int32_t>& chains,
                     float widthFactor, std::vector<MapFrontierVertex>* vertices, std::vector<uint16_t>* indices,
                     MapFrontierStripStats* stats = nullptr) const;

private:
    struct Point {
        uint32_t id;
        uint32_t faction;
        float x, y;
    };
    std::vector<Point> m_points;
    float m_nearScale = 1;
    float m_falloffStart = 0;
    float m_falloffEnd = 1000;
    float m_bias = 0;
    float m_endSquared = 1000 * 1000;
    float m_tailSlope = 0;
    float m_tailOffset = 0;
    float m_valueAtStart = 1;
    float m_cellSize = 100;
    float m_alphaLow = 0, m_alphaHigh = 0;
};

class CMapFrontier {
public:
    // The line types of the world (world 2 only), the settings, the
    // control points (state: MapRuleStateGet's, the clients' now).
    void Create(uint32_t world, const MapRuleState& state);
    void Destroy();
    // The control points from the world's locations and their factions.
    void UpdateControlPoints(const MapRuleState& state);
    // Appends a new reference to every line type's model (rebuilding dirty
    // ones); models must be given and empty.
    void BuildModels(TArray<HGrModel>* models);

    void SetControlPoint(uint32_t locationId, uint32_t faction, float x, float y);
    void SetFalloff(float halfDistance, float start, float end, float bias);

    CMapFrontierField& Field() { return m_field; }
    uint32_t LineTypeCount() const { return m_lineTypeCount; }
    bool IsDirty(uint32_t lineType) const;
    HGrModel Model(uint32_t lineType) const;

private:
    struct LineType {
        uint32_t id = 0;
        HGrMaterial material = nullptr;
        float widthFactor = 1;
        HGrModel model = nullptr;
        bool dirty = true;
    };
    void MarkDirty();
    void BuildLineType(LineType& type);

    CMapFrontierField m_field;
    LineType m_lineTypes[MAP_FRONTIER_LINE_TYPES];
    uint32_t m_lineTypeCount = 0;
    uint32_t m_world = 0;
};
