// The frontier's line types: materials, models and the control points from
// the mission table.
#include "game/ui/game/map/gmmapfrontier.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "game/const/constmission.h"
#include "game/ui/game/map/gmmaphelpers.h"

namespace {

// The strip textures of the two factions' line types.
constexpr uint32_t kFrontierTextureFile[MAP_FRONTIER_LINE_TYPES] = {0x40D74, 0x40D76};
// Must describe the layout of MapFrontierVertex, whose array BuildLineType hands over as raw
// memory.
constexpr uint32_t kFrontierVertexFormat = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr float kFrontierWidthFactor = 0.5f;

// Tries a two-stage material first and falls back to a simpler one-texture material. Returns null
// when the texture cannot be had; otherwise the caller owns the handle.
HGrMaterial FrontierCreateMaterial(uint32_t fileId) {
    wchar_t path[3];
    HGrTexture texture = FileIdToPath(fileId, path) ? GrTextureCreateFromFile(path, 0) : nullptr;
    if (!texture)
        return nullptr;
    const uint32_t bufferOp[1] = {7};
    const uint32_t stageCount[1] = {2};
    const uint32_t args[2] = {0x23, 8};
    const HGrTexture textures[2] = {texture, nullptr};
    const uint32_t colorOps[2] = {0, 0x10};
    const uint32_t alphaOps[2] = {0xD, 0xD};
    const uint32_t layerFlags[2] = {0x100, 0};
    const int32_t texArray[2] = {0, -1};
    HGrMaterial material = GrMaterialCreatePasses(1, bufferOp, stageCount, 2, args, textures, colorOps, alphaOps,
                                                  layerFlags, texArray, nullptr, 0x10003E0, 0);
    // A material can be created and still be refused by the device, so it is closed before the
    // fallback takes its place.
    if (!material || !GrDeviceValidateMaterial(nullptr, material)) {
        HandleCloseSafe(material);
        const uint32_t op = 7, word = 322;
        material = GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0x3E0, 0);
    }
    // Closed after both attempts, since the fallback also needs the texture.
    HandleCloseSafe(texture);
    return material;
}

}  // namespace

// Overwrites the line type entries without closing their handles, so a frontier already created
// must go through Destroy first.
void CMapFrontier::Create(uint32_t world, const MapRuleState& state) {
    m_world = world;
    m_field = CMapFrontierField();
    m_field.SetFalloff(20, 500, 1000, 0);
    m_field.SetCellSize(25);
    m_field.SetAlphaBand(0.17f, 0.18f);
    m_lineTypeCount = 0;
    // In other worlds the count stays 0, and the loops over line types do nothing.
    if (world == MAP_FACTION_WORLD) {
        for (uint32_t id = 0; id < MAP_FRONTIER_LINE_TYPES; ++id) {
            LineType& type = m_lineTypes[m_lineTypeCount++];
            type = LineType();
            type.id = id;
            type.material = FrontierCreateMaterial(kFrontierTextureFile[id]);
            type.widthFactor = kFrontierWidthFactor;
        }
    }
    // Comes last because a changed control point marks just the line types already counted.
    UpdateControlPoints(state);
}

void CMapFrontier::Destroy() {
    for (uint32_t i = 0; i < m_lineTypeCount; ++i) {
        HandleCloseSafe(m_lineTypes[i].material);
        HandleCloseSafe(m_lineTypes[i].model);
        // Clearing the entry keeps a second Destroy from closing the same handles again.
        m_lineTypes[i] = LineType();
    }
    m_lineTypeCount = 0;
    m_field = CMapFrontierField();
}

// Sets flags without building anything, so several changes before the next BuildModels cost one
// rebuild per line type.
void CMapFrontier::MarkDirty() {
    for (uint32_t i = 0; i < m_lineTypeCount; ++i)
        m_lineTypes[i].dirty = true;
}

bool CMapFrontier::IsDirty(uint32_t lineType) const {
    ASSERT(lineType < m_lineTypeCount);
    return m_lineTypes[lineType].dirty;
}

// The handle is lent, not duplicated: a rebuild or Destroy closes it. It is null while the line
// type has no strip to draw.
HGrModel CMapFrontier::Model(uint32_t lineType) const {
    ASSERT(lineType < m_lineTypeCount);
    return m_lineTypes[lineType].model;
}

// The field reports whether the call changed it, and an unchanged point causes no rebuild.
void CMapFrontier::SetControlPoint(uint32_t locationId, uint32_t faction, float x, float y) {
    if (m_field.SetControlPoint(locationId, faction, x, y))
        MarkDirty();
}

void CMapFrontier::SetFalloff(float halfDistance, float start, float end, float bias) {
    if (m_field.SetFalloff(halfDistance, start, end, bias))
        MarkDirty();
}

void CMapFrontier::UpdateControlPoints(const MapRuleState& state) {
    // Only worlds with a location list have locations to radiate (the view
    // of a world without one has no frontier).
    if (m_world >= WORLD_MISSION_LISTS)
        return;
    uint32_t count = 0;
    const uint32_t* ids = ConstMissionGetWorldMissions(m_world, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const MissionClientData* row = state.row(ids[i]);
        // A zero in either coordinate skips the location, and a control point it already has stays
        // as it is.
        if (!row->markerX || !row->markerY)
            continue;
        const uint32_t faction = MapGetLocationFactionFor(state, ids[i]);
        // Factions 0 and 1 radiate, with y negated (a markerY of 300 becomes -300). With another
        // faction value the location loses its point, and the lines are rebuilt if it had one.
        if (faction == 0 || faction == 1)
            SetControlPoint(ids[i], faction, (float)row->markerX, -(float)row->markerY);
        else if (m_field.RemoveControlPoint(ids[i]))
            MarkDirty();
    }
}

void CMapFrontier::BuildLineType(LineType& type) {
    HandleCloseSafe(type.model);
    type.model = nullptr;
    // Cleared before the early returns, so a line type that ends up without a model is not tried
    // again until something marks it dirty.
    type.dirty = false;
    if (!m_field.ControlPointCount() || !type.material)
        return;
    const MapFrontierRaster raster = m_field.RasterBounds();
    std::vector<MapFrontierNode> nodes;
    std::vector<int32_t> chains;
    // The contour yields nodes and the chains that link them, which BuildStrips turns into
    // triangles of the type's width. No control points, or no indices, leaves the model null.
    m_field.Contour(type.id, raster, &nodes, &chains);
    std::vector<MapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    m_field.BuildStrips(nodes, chains, type.widthFactor, &vertices, &indices);
    if (indices.empty())
        return;
    HGrGeoset geoset = GrGeosetCreate((uint32_t)vertices.size(), kFrontierVertexFormat, vertices.data(),
                                      (uint32_t)indices.size(), indices.data(), 0);
    if (!geoset)
        return;
    type.model = GrModelCreate(1, &geoset, &type.material, nullptr, nullptr);
    // The local geoset handle is closed whether or not the model was created; the material stays
    // with the line type.
    HandleCloseSafe(geoset);
    if (type.model) {
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrModelSetTransform(type.model, 0);
    }
}

// The list must arrive empty. Dirty line types are rebuilt first, and those without a model are
// left out, so a position in the list need not equal the line type's index.
void CMapFrontier::BuildModels(TArray<HGrModel>* models) {
    ASSERT_TEXT(models, "models");
    ASSERT_TEXT(!models->Count(), "!models->Count()");
    for (uint32_t i = 0; i < m_lineTypeCount; ++i) {
        LineType& type = m_lineTypes[i];
        if (type.dirty)
            BuildLineType(type);
        // The caller gets a handle of its own to close, apart from the one BuildLineType closes on
        // the next rebuild.
        if (type.model)
            models->Add(HandleDuplicate(type.model));
    }
}
