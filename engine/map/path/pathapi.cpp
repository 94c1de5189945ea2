// The path API entries that reach the map facade and the graphics layer:
// the prop of a path map and the debug model (pathapi.h).
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "engine/map/path/pathmap.h"

// Tells which prop a path map belongs to, and keeps an optional debug model of the ground map's
// walls and the obstacle circles. A build turns trapezoids into wall segments, segments into
// upright quads batched in geosets, and the geosets into one model, with heights read from the
// current map. Whether path->debugModel is null is the only on/off state, so switching,
// recolouring and appending all go by it.
void PathGetProp(const PathState* path, uint32_t mapIndex, int32_t* propIndex, int32_t* propLayer) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(propIndex && propLayer, "propIndex && propLayer");
    const PathStaticData* data = path->staticData;
    if (mapIndex >= data->map.Count()) {
        // The assertion below is fatal, so the GUID and the mission must be logged before it.
        LogMsgA(LOG_WARNING, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", (int)mapIndex, data->guid[0], data->guid[1],
                data->guid[2], data->guid[3]);
        LogMsgA(LOG_WARNING, "PathGetProp: mission=%d map=%d", (int)MapGetMissionId(), (int)mapIndex);
        ASSERT_TEXT(mapIndex < data->map.Count(), "map < path.staticData->map.Count()");
    }
    *propIndex = data->map[mapIndex].propIndex;
    *propLayer = data->map[mapIndex].propLayer;
}

// ---------------------------------------------------------------------------
// Debug model.

namespace {

// Half the height of the walls, above and below the ground.
constexpr float WALL_HALF_HEIGHT = 100.0f;
constexpr float ALTITUDE_REFERENCE_Z = 10.0f;
// A geoset is closed once it holds more than this many indices.
constexpr size_t GEOSET_INDEX_LIMIT = 60000;
constexpr uint32_t SPHERE_RINGS = 16;

// Passed to GrGeosetCreate as raw memory, so the field order must match GR_VERTEX_XYZ_UV.
struct PathApiVertex {
    float x, y, z, u, v;
};

struct Segment {
    float x0, y0, x1, y1;
};

// The walls of one trapezoid of the ground map: sides without a portal,
// open top and bottom edges, and the stretches of the top edge that the
// neighbours above leave uncovered.
void TrapezoidWalls(const PathTrapezoid& t, std::vector<Segment>* out) {
    // A side whose two ends coincide has no length and would only give an empty quad.
    const bool leftPoint = t.top.xLeft == t.bottom.xLeft && t.top.y == t.bottom.y;
    const bool rightPoint = t.top.xRight == t.bottom.xRight && t.top.y == t.bottom.y;
    if (t.portalLeft == PATH_NO_PORTAL && !leftPoint)
        out->push_back({t.top.xLeft, t.top.y, t.bottom.xLeft, t.bottom.y});
    if (t.portalRight == PATH_NO_PORTAL && !rightPoint)
        out->push_back({t.top.xRight, t.top.y, t.bottom.xRight, t.bottom.y});
    const bool portalsBoth = t.portalLeft != PATH_NO_PORTAL && t.portalRight != PATH_NO_PORTAL;
    const PathEdge* topEdge = &t.top;
    const PathEdge* bottomEdge = &t.bottom;
    if (!t.above[0]) {
        // A top edge without width gives no wall, unless both sides are portals: then the bottom
        // edge is drawn in its place.
        const PathEdge* e = topEdge->xRight > topEdge->xLeft ? topEdge : (portalsBoth ? bottomEdge : nullptr);
        if (e)
            out->push_back({e->xLeft, e->y, e->xRight, e->y});
    } else {
        // Left of the first neighbour, between the two, right of the last.
        const PathTrapezoid* first = t.above[0];
        // With a single neighbour, last is the same as first and the middle test is skipped.
        // Example: a top edge from 0 to 100 under neighbours spanning 10 to 40 and 60 to 90 gets
        // walls 0 to 10, 40 to 60 and 90 to 100.
        const PathTrapezoid* last = t.above[1] ? t.above[1] : t.above[0];
        if (first->bottom.xLeft > t.top.xLeft)
            out->push_back({t.top.xLeft, t.top.y, first->bottom.xLeft, t.top.y});
        if (t.above[1] && t.above[1]->bottom.xLeft > first->bottom.xRight)
            out->push_back({first->bottom.xRight, t.top.y, t.above[1]->bottom.xLeft, t.top.y});
        if (last->bottom.xRight < t.top.xRight)
            out->push_back({last->bottom.xRight, t.top.y, t.top.xRight, t.top.y});
    }
    // Unlike the top edge, the bottom is all or nothing: a neighbour in below[0] leaves it out
    // whole.
    if (!t.below[0]) {
        const PathEdge* e = bottomEdge->xRight > bottomEdge->xLeft ? bottomEdge : (portalsBoth ? topEdge : nullptr);
        if (e)
            out->push_back({e->xLeft, e->y, e->xRight, e->y});
    }
}

float Altitude(float x, float y) {
    return MapGetAltitude(x, y, 0, ALTITUDE_REFERENCE_Z);
}

// Clearing both lists restarts vertex numbering at 0 for the next geoset. The empty check lets the
// caller flush once more at the end, even when there were no walls.
void CloseGeoset(std::vector<PathApiVertex>* vertices, std::vector<uint16_t>* indices, std::vector<HGrGeoset>* geosets) {
    if (indices->empty())
        return;
    geosets->push_back(GrGeosetCreate((uint32_t)vertices->size(), GR_VERTEX_XYZ_UV, vertices->data(),
                                      (uint32_t)indices->size(), indices->data(), 0));
    vertices->clear();
    indices->clear();
}

// Needs at least one path map, which PathSetDebugModel checks first. Returns null when there are
// neither walls nor circles; otherwise the caller owns the handle.
HGrModel BuildDebugModel(const PathState* path, HGrMaterial material) {
    const PathStaticData* data = path->staticData;
    std::vector<Segment> segments;
    const PathMap& ground = data->map[0];
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i)
        TrapezoidWalls(ground.trapezoids[i], &segments);

    std::vector<HGrGeoset> geosets;
    std::vector<PathApiVertex> vertices;
    std::vector<uint16_t> indices;
    for (const Segment& s : segments) {
        const float a0 = Altitude(s.x0, s.y0), a1 = Altitude(s.x1, s.y1);
        const uint16_t base = (uint16_t)vertices.size();
        vertices.push_back({s.x0, s.y0, a0 + WALL_HALF_HEIGHT, 0, 0});
        vertices.push_back({s.x0, s.y0, a0 - WALL_HALF_HEIGHT, 0, 0});
        vertices.push_back({s.x1, s.y1, a1 - WALL_HALF_HEIGHT, 0, 0});
        vertices.push_back({s.x1, s.y1, a1 + WALL_HALF_HEIGHT, 0, 0});
        // Two triangles sharing the diagonal from the top of the first end to the bottom of the
        // second.
        for (uint16_t corner : {0, 1, 2, 0, 2, 3})
            indices.push_back((uint16_t)(base + corner));
        // Tested after each whole quad, so no wall is split. The limit is first passed at 10,001
        // walls: 60,006 indices but only 40,004 vertices, which still fit 16-bit indices.
        if (indices.size() > GEOSET_INDEX_LIMIT)
            CloseGeoset(&vertices, &indices, &geosets);
    }
    CloseGeoset(&vertices, &indices, &geosets);
    for (uint32_t i = 0; i < data->obstacleCircles.Count(); ++i) {
        const PathObstacleCircle& c = data->obstacleCircles[i];
        const float center[2] = {c.x, c.y};
        const float altitude = Altitude(c.x, c.y);
        geosets.push_back(GrBuildSphere(center, c.radius, altitude - WALL_HALF_HEIGHT, altitude, SPHERE_RINGS));
    }
    if (geosets.empty())
        return nullptr;
    std::vector<HGrMaterial> materials(geosets.size(), material);
    HGrModel model = GrModelCreate((uint32_t)geosets.size(), geosets.data(), materials.data(), nullptr, nullptr);
    // The local geoset handles are released whether or not a model was created.
    for (HGrGeoset geoset : geosets)
        HandleClose(geoset);
    if (model) {
        // The vertices are already in map coordinates, so the model gets an identity transform.
        GrTransformSetIdentity(2);
        GrModelSetTransform(model, 0);
    }
    return model;
}

}  // namespace

void PathSetDebugModel(PathState* path, bool on, const GrColor& color) {
    ASSERT_TEXT(path, "path");
    if (!path->staticData->map.Count())
        return;
    if (!on) {
        HandleCloseSafe(path->debugModel);
        path->debugModel = nullptr;
        return;
    }
    HGrTexture texture = GrBuildTextureColor(&color);
    const uint32_t op = 0, layerFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    // An existing model only changes material; its walls and heights stay as they were built until
    // it is switched off and on again.
    if (path->debugModel)
        GrModelSetMaterial(path->debugModel, material);
    else
        path->debugModel = BuildDebugModel(path, material);
    HandleClose(material);
}

// If a build gave no model, the pointer is still null and the next toggle tries to build again.
void PathToggleDebugModel(PathState* path, const GrColor& color) {
    ASSERT_TEXT(path, "path");
    PathSetDebugModel(path, !path->debugModel, color);
}

void PathAddDebugModel(PathState* path, TArray<HGrModel>* models) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(models, "models");
    // Duplicating leaves the path its own handle, so the same model can be appended again later.
    if (path->debugModel)
        models->Add(HandleDuplicate(path->debugModel));  // the caller closes its list's entries
}
