// The map view: layers, draw groups, quest markers and the border.
#include "game/ui/game/map/gmmapview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/const/constmission.h"

namespace {

constexpr uint32_t kMapViewFlags = 0x3E0;
constexpr uint32_t kMapViewArtA1 = 0x13421, kMapViewArtA2 = 0x13420, kMapViewArtB = 0x11A70;
constexpr uint32_t kMapViewArtPattern = 0x119E8, kMapViewArtMarker = 0x1B4D5;
constexpr float kMapViewTwoPi = 6.28318530718f;
// Radius around the player, in map units, within which DrawMarker fades the marker.
constexpr float kMapViewMarkerFade = 36.0f;
constexpr uint32_t kMapViewArtFootprint = 0x10446;
constexpr float kMapViewFootprintCell = 1152.0f;  // world units
// Half the side of a footprint quad, so each dot is 8 view units across.
constexpr float kMapViewFootprintHalf = 4.0f;

// White with the given alpha. The alpha must already fit a byte, as MapViewByte ensures, or its
// high bits are shifted out.
uint32_t MapViewArgb(uint32_t alpha) {
    return alpha << 24 | 0xFFFFFF;
}

// Puts the same value in alpha and in each colour channel, so the layer's colour dims together
// with its alpha: 0x80 gives 0x80808080.
uint32_t MapViewGrey(uint32_t g) {
    return g << 24 | g << 16 | g << 8 | g;
}

// Rounds down and clamps, so 0.5 becomes 127 and a negative fade becomes 0 instead of wrapping to
// a large unsigned value.
uint32_t MapViewByte(float value) {
    return (uint32_t)std::clamp(std::floor(value * 255), 0.0f, 255.0f);
}

HGrTexture MapViewArt(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    return FileIdToPath(fileId, path) ? GrTextureCreateFromFile(path, flags) : nullptr;
}

// A rectangle of view space as two triangles with the v extent s.
HGrModel MapViewQuad(const float r[4], float s, HGrMaterial material) {
    // View space has y pointing up while v runs down, so the upper edge r[3] gets v 0 and the
    // lower edge r[1] gets s. Passing height over width as s keeps the texture's proportions.
    const float vertices[4][5] = {
        {r[0], r[1], 0, 0, s}, {r[0], r[3], 0, 0, 0}, {r[2], r[1], 0, 1, s}, {r[2], r[3], 0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    HGrModel model = geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseSafe(geoset);
    return model;
}

// A rectangle from the game's positions that can be used: finite, within
// any world.
bool MapViewIsFiniteRect(const float r[4]) {
    // The size limit also keeps the later conversions of chunk coordinates from float to int32_t
    // within range, where an overflow would be undefined.
    return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]) &&
           std::fabs(r[0]) < 1.0e7f && std::fabs(r[1]) < 1.0e7f && std::fabs(r[2]) < 1.0e7f &&
           std::fabs(r[3]) < 1.0e7f;
}

void MapViewIdentityTransform(HGrModel model) {
    if (!model)
        return;
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(model, 0);
}

void MapViewSetColor(HGrModel model, uint32_t argb) {
    if (!model)
        return;
    const GrColor color{argb};
    GrModelSetColor(model, &color);
}

// Loads the offset and scale into the shared texture transform and then stores it on the model
// under the given index, so each texture of a layered material can move by itself.
void MapViewTextureTransform(HGrModel model, uint32_t index, float tx, float ty, float sx, float sy) {
    if (!model)
        return;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 offset{tx, ty, 0}, scale{sx, sy, 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrModelSetTextureTransform(model, index);
}

}  // namespace

// Builds one quad per tile, row by row from the top left, and joins them in one model. The
// materials array must hold across * down entries in that same order. An empty grid gives null.
HGrModel MapBuildTileGrid(const float rect[4], uint32_t across, uint32_t down, uint32_t texelsX, uint32_t texelsY,
                          bool overlap, const HGrMaterial* materials) {
    const uint32_t count = across * down;
    if (!count)
        return nullptr;
    const float f = overlap ? 1.0f : 0.0f;
    const float texelW = (rect[2] - rect[0]) / (float)(across * texelsX);
    const float texelH = (rect[3] - rect[1]) / (float)(down * texelsY);
    // With overlap the tiles advance by one texel less than their size, so a tile's last texel
    // lies on its neighbour's first. For a 1024-unit width and two 256-texel tiles, a texel is 2
    // units and the step is 510 rather than 512.
    const float tileW = ((float)texelsX - f) * texelW, tileH = ((float)texelsY - f) * texelH;
    // Texture coordinates run from the centre of the first texel to the centre of the last, which
    // keeps filtering from reaching past the tile's edge and showing a seam.
    const float u0 = 0.5f / texelsX, u1 = 1 - 0.5f / texelsX, v0 = 0.5f / texelsY, v1 = 1 - 0.5f / texelsY;
    std::vector<HGrGeoset> geosets(count);
    for (uint32_t j = 0; j < down; ++j) {
        for (uint32_t i = 0; i < across; ++i) {
            const float x0 = rect[0] + i * tileW, x1 = x0 + tileW;
            // Row 0 hangs from the upper edge rect[3] and later rows go down, matching the tile
            // order of the files.
            const float y1 = rect[3] - j * tileH, y0 = y1 - tileH;
            const float vertices[4][5] = {
                {x0, y0, 0, u0, v1}, {x0, y1, 0, u0, v0}, {x1, y0, 0, u1, v1}, {x1, y1, 0, u1, v0}};
            const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
            geosets[j * across + i] = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
        }
    }
    HGrModel model = GrModelCreate(count, geosets.data(), materials, nullptr, nullptr);
    for (HGrGeoset g : geosets)
        HandleCloseSafe(g);
    return model;
}

// Stores the sources and resets the state first, then builds the layers, whose materials and
// textures are recorded for Destroy. The grid and rules callbacks are required; footprints may be
// null, as UpdateFootprints checks for it.
void CMapView::Create(uint32_t world, bool animated, const MapViewSources& sources) {
    ASSERT(sources.grid && sources.rules);
    m_sources = sources;
    m_world = world;
    m_animated = animated;
    m_chunks.Create(world, m_sources.grid, m_sources.chunkPath);
    m_firstUpdate = true;
    m_frontier.Create(world, m_sources.rules());
    m_quest = -1;
    m_clock = 0;
    m_transparency = 0;
    m_amount = 1;
    m_markerScale = 1;
    m_marker[0] = m_marker[1] = MapPointAbsent();
    m_markerAngle[0] = m_markerAngle[1] = 0;

    const WorldData& row = *ConstWorldGet(world);
    m_chunkCX = row.chunkCX;
    m_chunkCY = row.chunkCY;
    // Map coordinates grow downwards and view space grows upwards, so y is negated and the two y
    // bounds swap places. Origin 0, 0 with width 1000 and height 800 becomes 0, -800, 1000, 0.
    const float content[4] = {(float)row.originX, -(float)row.height, (float)row.width, -(float)row.originY};
    std::copy(content, content + 4, m_content);
    std::copy(content, content + 4, m_borderOuter);

    const float grid[4] = {0, -(float)(m_chunkCY * MAP_CHUNK_UNITS), (float)(m_chunkCX * MAP_CHUNK_UNITS), 0};
    const float s = (float)m_chunkCY / (float)m_chunkCX;
    auto material = [this](uint32_t layers, const HGrTexture* textures, const uint32_t* ops, const uint32_t* words,
                           const int32_t* texArray, const int32_t* texTransform, uint32_t sort) {
        HGrMaterial m = GrMaterialCreate(layers, textures, ops, words, texArray, texTransform, kMapViewFlags, sort);
        // m_materials holds the handle that Destroy closes; the returned value is a borrowed copy
        // and must not be closed by the caller.
        m_materials.push_back(m);
        return m;
    };
    auto art = [this](uint32_t fileId, uint32_t flags) {
        HGrTexture t = MapViewArt(fileId, flags);
        m_textures.push_back(t);
        return t;
    };
    if (animated) {
        const HGrTexture a[2] = {art(kMapViewArtA1, 16), art(kMapViewArtA2, 16)};
        const uint32_t opsA[2] = {7, 7}, wordsA[2] = {3610, 3610};
        // The two textures use transforms 0 and 1, which lets Update scroll them at different
        // speeds.
        const int32_t arrA[2] = {0, 0}, xfA[2] = {0, 1};
        if (a[0] && a[1])
            m_layerA = MapViewQuad(grid, s, material(2, a, opsA, wordsA, arrA, xfA, 0));
        const HGrTexture b = art(kMapViewArtB, 16);
        const uint32_t opB = 15, wordB = 3610;
        const int32_t zero = 0;
        if (b)
            m_layerB = MapViewQuad(grid, s, material(1, &b, &opB, &wordB, &zero, &zero, 0));
    }
    const HGrTexture pattern = art(kMapViewArtPattern, 16);
    const uint32_t opP = 15, wordP = 3610;
    const int32_t zero = 0;
    if (pattern) {
        m_pattern = MapViewQuad(grid, s, material(1, &pattern, &opP, &wordP, &zero, &zero, 0));
        // Converts the 0 to 1 coordinates into repeats: a shorter side of 1920 units gives g = 10,
        // so the pattern repeats ten times across the grid.
        const float g = (float)std::min(m_chunkCX, m_chunkCY) * MAP_CHUNK_UNITS / 192;
        MapViewTextureTransform(m_pattern, 0, 0, 0, g, g);
    }

    // The border's ramp: 32 x 32 luminance, row i = 255 - floor(i / 31 x 255).
    const uint32_t rampDims[2] = {32, 32};
    void* level = nullptr;
    void* image = GrImageAlloc(GR_FORMAT_L_8, rampDims, 1, &level);
    for (uint32_t i = 0; i < 32; ++i)
        std::memset(static_cast<uint8_t*>(level) + i * 32, MapBorderRampRow(i), 32);
    HGrTexture ramp = GrTextureCreate(image, GR_FORMAT_L_8, rampDims, 1, 0);
    GrImageFree(image);
    m_textures.push_back(ramp);
    const uint32_t opR = 15, wordR = 154;
    // Without a ramp the material stays null, which RebuildBorder takes as the sign to build no
    // border.
    m_borderMaterial = ramp ? material(1, &ramp, &opR, &wordR, nullptr, nullptr, 15) : nullptr;
    // Needs the content rectangle, the outer rectangle and the border material, all set above.
    RebuildBorder();

    // The parchment grid (black tiles without parchment files) and the
    // satellite grid over the chunk grid.
    std::vector<HGrMaterial> tiles;
    const uint32_t opT = 7, wordT = 410;
    for (uint32_t y = 0; y < row.parchmentCY; ++y)
        for (uint32_t x = 0; x < row.parchmentCX; ++x) {
            const wchar_t* file = ConstWorldMapGetParchmentFile(world, WorldMapTile{x, y});
            const GrColor black{0xFF000000};
            HGrTexture t = file ? GrTextureCreateFromFile(file, 48) : GrBuildTextureColor(&black);
            m_textures.push_back(t);
            // The vector only lends the handles to MapBuildTileGrid and must keep its row by row
            // order; ownership is in m_materials.
            tiles.push_back(material(1, &t, &opT, &wordT, nullptr, nullptr, 0));
        }
    m_parchment = MapBuildTileGrid(grid, row.parchmentCX, row.parchmentCY, row.tileSize, row.tileSize, true,
                                   tiles.data());
    // Comes before the satellite grid is built, because the tile size and the textures used below
    // exist only after this call.
    m_satellite.Create(world, m_sources.grid);
    tiles.clear();
    // These textures are not added to m_textures: the satellite layer closes them in its own
    // Destroy, and a second owner would close them twice.
    for (HGrTexture t : m_satellite.Textures())
        tiles.push_back(material(1, &t, &opT, &wordT, nullptr, nullptr, 0));
    m_satelliteGrid = MapBuildTileGrid(grid, row.satelliteCX, row.satelliteCY, m_satellite.TileSize(),
                                       m_satellite.TileSize(), false, tiles.data());
    for (HGrModel m : {m_layerA, m_layerB, m_pattern, m_parchment, m_satelliteGrid})
        MapViewIdentityTransform(m);

    // The footprint trail: a dynaset refilled when the player changes cell.
    const HGrTexture dot = art(kMapViewArtFootprint, 16);
    const uint32_t opF = 7, wordF = 402;
    m_footprintDynaset = GrDynasetCreate(GR_VERTEX_XYZ_UV, 0);
    if (dot && m_footprintDynaset) {
        HGrMaterial footprints = material(1, &dot, &opF, &wordF, nullptr, nullptr, 15);
        // The dynaset stands in for a geoset here, so refilling it in UpdateFootprints changes
        // what this model draws without building a new one.
        HGrGeoset geoset = reinterpret_cast<HGrGeoset>(m_footprintDynaset);
        m_footprintModel = GrModelCreate(1, &geoset, &footprints, nullptr, nullptr);
        MapViewIdentityTransform(m_footprintModel);
        if (m_footprintModel)
            GrModelSetRenderFlags(m_footprintModel, 6);
    }

    // The frontier's models, and the two markers (hidden until placed).
    TArray<HGrModel> frontier;
    m_frontier.BuildModels(&frontier);
    // Copies the handles out of the local array. From here the view owns them and closes them in
    // OnFrontierChanged or Destroy.
    m_frontierModels.assign(frontier.Ptr(), frontier.Ptr() + frontier.Count());
    const HGrTexture marker = art(kMapViewArtMarker, 16);
    const uint32_t opM = 7, wordM = 2458;
    HGrMaterial markerMaterial = marker ? material(1, &marker, &opM, &wordM, nullptr, &zero, 0) : nullptr;
    // A quad of size 1 centred on the origin, so that DrawMarker can scale it to its size and turn
    // it about its middle.
    const float unit[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (HGrModel& m : m_markerModel) {
        m = markerMaterial ? GrBuildQuadModel(unit, 0, 1, markerMaterial) : nullptr;
        if (m) {
            GrModelSetSubmodelParam(m, 0);
            GrModelSetRenderFlags(m, 6);
            MapViewTextureTransform(m, 0, 0, 0, 1, 1);
        }
    }
    // The leading 0 is the start of the first group; EndGroup appends only end positions.
    m_groupBounds.assign(1, 0);
    // A zero step requests the visible chunks and sets the scrolling transforms without moving the
    // clock.
    Update(0);
}

void CMapView::Destroy() {
    for (HGrModel m : {m_layerA, m_layerB, m_pattern, m_border, m_parchment, m_satelliteGrid, m_markerModel[0],
                       m_markerModel[1], m_footprintModel})
        HandleCloseSafe(m);
    m_footprintModel = nullptr;
    HandleCloseSafe(m_footprintDynaset);
    m_footprintDynaset = nullptr;
    m_footprintPoints.clear();
    m_layerA = m_layerB = m_pattern = m_border = m_parchment = m_satelliteGrid = nullptr;
    m_markerModel[0] = m_markerModel[1] = nullptr;
    for (HGrModel m : m_frontierModels)
        HandleCloseSafe(m);
    m_frontierModels.clear();
    for (HGrMaterial m : m_materials)
        HandleCloseSafe(m);
    m_materials.clear();
    // Only forgotten, not closed: the same handle was in m_materials and has just been released
    // there.
    m_borderMaterial = nullptr;
    for (HGrTexture t : m_textures)
        HandleCloseSafe(t);
    m_textures.clear();
    m_satellite.Destroy();
    m_drawList.clear();
    m_groupBounds.clear();
    m_frontier.Destroy();
    m_chunks.Destroy();
}

// The first call creates the model; later ones swap the geoset inside it, so its material and
// transform are kept. If the geoset cannot be made, the previous border stays.
void CMapView::RebuildBorder() {
    if (!m_borderMaterial)
        return;
    MapBorderVertex vertices[MAP_BORDER_VERTICES];
    uint16_t indices[MAP_BORDER_INDICES];
    MapBuildBorderVertices(m_content, m_borderOuter, *ConstWorldGet(m_world), vertices, indices);
    HGrGeoset geoset = GrGeosetCreate(MAP_BORDER_VERTICES, GR_VERTEX_XYZ_UV, vertices, MAP_BORDER_INDICES, indices, 0);
    if (!geoset)
        return;
    if (m_border) {
        GrModelSetSubmodelGeoset(m_border, 0, geoset);
    } else {
        m_border = GrModelCreate(1, &geoset, &m_borderMaterial, nullptr, nullptr);
        MapViewIdentityTransform(m_border);
    }
    HandleClose(geoset);
}

void CMapView::UpdateVisibleChunks() {
    m_chunks.RequestVisible(m_firstColumn, m_firstRow, m_visibleColumns, m_visibleRows, m_clock, &m_firstUpdate);
}

// The clock moves first, and the visible chunks are requested at the new time before Evict runs
// with that same time, so eviction follows this frame's requests.
void CMapView::Update(float dt) {
    m_clock += dt;
    m_chunks.Tick(dt);
    UpdateVisibleChunks();
    m_chunks.Evict(m_clock);
    if (m_animated) {
        // The shorter side over 6144 units sets the repeat count. Layer A's second texture uses
        // 1.5 times that scale at half the speed, so the two drift apart: after 10 seconds the
        // offsets are 0.1 and 0.05.
        const float g = (float)std::min(m_chunkCX, m_chunkCY) * MAP_CHUNK_UNITS / 6144;
        MapViewTextureTransform(m_layerA, 0, -0.01f * m_clock, 0.01f * m_clock, g, g);
        MapViewTextureTransform(m_layerB, 0, -0.01f * m_clock, 0.01f * m_clock, 3 * g, 3 * g);
        MapViewTextureTransform(m_layerA, 1, -0.005f * m_clock, 0.005f * m_clock, 1.5f * g, 1.5f * g);
    }
    if (!MapPointIsAbsent(m_marker[1])) {
        // A sixteenth of a turn per second, so a full turn takes 16 seconds. The loop brings the
        // angle back above zero even after a long frame.
        m_markerAngle[1] -= dt * 0.0625f * kMapViewTwoPi;
        while (m_markerAngle[1] < 0)
            m_markerAngle[1] += kMapViewTwoPi;
    }
}

void CMapView::SetVisibleRect(const float r[4]) {
    if (!MapViewIsFiniteRect(r))
        return;
    const float w = r[2] - r[0], h = r[3] - r[1];
    // The counts depend on the size alone, so panning leaves them as they are and rounding noise
    // of up to 0.01 cannot make them flicker.
    if (std::fabs(w - m_lastVisible[0]) > 0.01f || std::fabs(h - m_lastVisible[1]) > 0.01f) {
        m_lastVisible[0] = w;
        m_lastVisible[1] = h;
        // The extra column covers a rectangle that starts inside a chunk: 2.5 chunks wide from 0.8
        // reaches 3.3, touching columns 0 to 3, which is ceil(2.5) + 1 = 4.
        m_visibleColumns = (uint32_t)std::clamp(std::ceil(w / MAP_CHUNK_UNITS) + 1, 0.0f, 4096.0f);
        m_visibleRows = (uint32_t)std::clamp(std::ceil(h / MAP_CHUNK_UNITS) + 1, 0.0f, 4096.0f);
    }
    // May be negative when the view reaches past the map's edge; Draw skips such columns and rows.
    // The clamp keeps the conversion to int32_t defined.
    m_firstColumn = (int32_t)std::clamp(std::floor(r[0] / MAP_CHUNK_UNITS), -65536.0f, 65536.0f);
    m_firstRow = (int32_t)std::clamp(std::floor(r[1] / MAP_CHUNK_UNITS), -65536.0f, 65536.0f);
    UpdateVisibleChunks();
}

void CMapView::SetViewRect(const float r[4]) {
    std::copy(r, r + 4, m_viewRect);
    const float view[4] = {r[0], -r[3], r[2], -r[1]};
    // The outer rectangle is grown before m_border is tested, so the growth is recorded even while
    // there is no border to rebuild.
    if (MapGrowRect(m_borderOuter, view) && m_border)
        RebuildBorder();
}

void CMapView::SetContentRect(const float r[4]) {
    const float content[4] = {r[0], -r[3], r[2], -r[1]};
    // Returning early on an equal rectangle keeps the growth SetViewRect added to the border; a
    // real change drops it and starts again from the content.
    if (std::equal(content, content + 4, m_content))
        return;
    std::copy(content, content + 4, m_content);
    std::copy(content, content + 4, m_borderOuter);
    if (m_border)
        RebuildBorder();
}

// Only stores the rectangle. The marker's angle picks it up at the next SetQuestMarkers and the
// trail at its next rebuild.
void CMapView::SetMissionRect(const uint32_t rect[4]) {
    std::copy(rect, rect + 4, m_missionRect);
}

void CMapView::SetTransparency(float value) {
    // Acts as an opacity in Draw: 1 gives full alpha and 0 gives none.
    m_transparency = std::clamp(value, 0.0f, 1.0f);
}

void CMapView::SetDetailAmount(float amount) {
    // Draw compares the amount with exactly 0 and exactly 1 to choose its layers, and takes a
    // fractional power of it, so a negative value is not allowed.
    ASSERT_TEXT(amount >= 0 && amount <= 1, "amount >= 0.0f && amount <= 1.0f");
    m_amount = amount;
}

void CMapView::SetPlayerPosition(const MapPoint& point) {
    // A position of 0, 0 counts as not yet known. The first real one recomputes the markers,
    // because marker 0's direction may depend on the player; later moves leave the angle alone.
    const bool first = m_player.x == 0 && m_player.y == 0;
    m_player = point;
    if (first)
        SetQuestMarkers(m_quest, m_marker[0], m_marker[1]);
}

void CMapView::SetQuestMarkers(int32_t quest, const MapPoint& p0, const MapPoint& p1) {
    m_quest = quest;
    m_marker[0] = p0;
    m_marker[1] = p1;
    m_markerAngle[0] = 0;
    const uint32_t* m = m_missionRect;
    if (!MapPointIsAbsent(p0) && m[0] < m[2] && m[1] < m[3]) {
        const float ax = p0.x - ((float)m[0] + (float)m[2]) / 2, ay = p0.y - ((float)m[1] + (float)m[3]) / 2;
        const float bx = p0.x - m_player.x, by = p0.y - m_player.y;
        // The arrow normally points from the mission's centre to the marker. If that runs against
        // the way from the player to the marker, the player's direction is used: centre x 50,
        // marker 100 and player 120 give 50 * -20 = -1000, so it points left.
        const bool behind = ax * bx + ay * by < 0;
        const float dx = behind ? bx : ax, dy = behind ? by : ay;
        m_markerAngle[0] = std::atan2(-dy, dx);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        if (!m_markerModel[k])
            continue;
        if (MapPointIsAbsent(m_marker[k])) {
            GrModelSetSubmodelParam(m_markerModel[k], 0);
            continue;
        }
        GrModelSetSubmodelParam(m_markerModel[k], 1);
        // Both markers share one texture, split in u: marker 0 takes the half starting at 0.5 and
        // marker 1 the half starting at 0.
        MapViewTextureTransform(m_markerModel[k], 0, k == 0 ? 0.5f : 0.0f, 0, 0.5f, 1);
    }
}

void CMapView::ClearQuestMarkers() {
    SetQuestMarkers(-1, MapPointAbsent(), MapPointAbsent());
}

void CMapView::OnExplorationChanged(const float r[4]) {
    // Around a position the game gave: one that is no number changes nothing.
    if (!MapViewIsFiniteRect(r))
        return;
    const float u = (float)MAP_CHUNK_UNITS;
    // Pads the change by 128 units and rounds outwards, so chunks bordering on the change are
    // refreshed as well.
    m_chunks.RefreshAlphas((int32_t)std::floor((r[0] - 128) / u), (int32_t)std::floor((r[1] - 128) / u),
                           (int32_t)std::ceil((r[2] + 128) / u), (int32_t)std::ceil((r[3] + 128) / u));
    m_satellite.OnExplorationChanged(r);
}

void CMapView::OnFrontierChanged() {
    // The old handles can be closed here because Draw empties its list before returning, so no
    // draw list still refers to them.
    for (HGrModel m : m_frontierModels)
        HandleCloseSafe(m);
    m_frontierModels.clear();
    m_frontier.UpdateControlPoints(m_sources.rules());
    TArray<HGrModel> models;
    m_frontier.BuildModels(&models);
    m_frontierModels.assign(models.Ptr(), models.Ptr() + models.Count());
}

void CMapView::EndGroup() {
    // Group g covers the models from bound g - 1 up to bound g. A group may be empty; Draw passes
    // over it.
    m_groupBounds.push_back((uint32_t)m_drawList.size());
}

void CMapView::UpdateFootprints() {
    uint32_t w = 0, h = 0;
    const uint16_t* cells = nullptr;
    if (m_sources.footprints)
        m_sources.footprints(&w, &h, &cells);
    // No trail yet (an empty grid): nothing to place the player in.
    if (!w || !h || !cells) {
        if (!m_footprintPoints.empty()) {
            m_footprintPoints.clear();
            // An impossible cell, so the trail is rebuilt once a grid returns even if the player
            // has not moved.
            m_lastPlayerCell[0] = m_lastPlayerCell[1] = ~0u;
        }
        return;
    }
    const uint32_t* m = m_missionRect;
    const float scale = MAP_WORLD_UNITS_PER_MAP_UNIT / kMapViewFootprintCell;
    const float cx = std::clamp((m_player.x - (float)m[0]) * scale, 0.0f, (float)(w - 1));
    // Rows count upwards from the mission's lower edge m[3], hence the reversed subtraction. The
    // clamp puts a player outside the grid in its border cell.
    const float cy = std::clamp(((float)m[3] - m_player.y) * scale, 0.0f, (float)(h - 1));
    const uint32_t cell[2] = {(uint32_t)std::floor(cx), (uint32_t)std::floor(cy)};
    // The grid is read again only when the player enters another cell; changes to it in between
    // wait for that.
    if (cell[0] == m_lastPlayerCell[0] && cell[1] == m_lastPlayerCell[1])
        return;
    m_lastPlayerCell[0] = cell[0];
    m_lastPlayerCell[1] = cell[1];
    ++m_footprintRebuilds;
    m_footprintPoints.clear();
    for (uint32_t i = 0; i < h; ++i)
        for (uint32_t j = 0; j < w; ++j) {
            const uint16_t u = cells[(size_t)i * w + j];
            if (!u)
                continue;
            // The low six bits place the dot across the cell and the next six place it along the
            // rows, each from 0 to 63. A cell is 1152 / 96 = 12 map units, so column 2 with x bits
            // 63 lies 36 units right of m[0].
            const float fx = (float)(u & 0x3F) / 63, fy = (float)((u >> 6) & 0x3F) / 63;
            m_footprintPoints.push_back(
                MapPoint{(float)m[0] + (j * kMapViewFootprintCell + fx * kMapViewFootprintCell) / 96,
                         (float)m[3] - (i * kMapViewFootprintCell + fy * kMapViewFootprintCell) / 96});
        }
    if (!m_footprintDynaset)
        return;
    // Indices are 16 bits wide and each dot has 4 vertices, so 16384 dots is the limit: the last
    // one starts at 65532 and ends at 65535. Dots beyond that are not drawn.
    const uint32_t count = (uint32_t)std::min<size_t>(m_footprintPoints.size(), 65536 / 4);
    uint16_t* indices = GrDynasetLockIndices(m_footprintDynaset, count * 6);
    for (uint32_t n = 0; n < count; ++n) {
        const uint16_t b = (uint16_t)(n * 4);
        const uint16_t quad[6] = {b, (uint16_t)(b + 3), (uint16_t)(b + 2), b, (uint16_t)(b + 1), (uint16_t)(b + 3)};
        std::memcpy(indices + n * 6, quad, sizeof quad);
    }
    GrDynasetUnlockIndices(m_footprintDynaset);
    float* vertices = static_cast<float*>(GrDynasetLockVertices(m_footprintDynaset, count * 4));
    const float r = kMapViewFootprintHalf;
    for (uint32_t n = 0; n < count; ++n) {
        const float x = m_footprintPoints[n].x, y = -m_footprintPoints[n].y;
        const float quad[20] = {x - r, y - r, 0, 0, 0, x + r, y - r, 0, 1, 0,
                                x - r, y + r, 0, 0, 1, x + r, y + r, 0, 1, 1};
        std::memcpy(vertices + n * 20, quad, sizeof quad);
    }
    // The bounds given are those of the whole chunk grid, so they need no recomputing from the
    // dots.
    GrDynasetUnlockVertices(m_footprintDynaset, MathVec3{0, -(float)(m_chunkCY * MAP_CHUNK_UNITS), 0},
                            MathVec3{(float)(m_chunkCX * MAP_CHUNK_UNITS), 0, 0});
}

// Sets the view and projection, collects the models from back to front in groups, then attaches
// them all and draws group by group. It also picks the marker and alpha that DrawMarker uses, so
// DrawMarker belongs after it.
void CMapView::Draw() {
    if (m_footprintsShown)
        UpdateFootprints();
    // View space: the view rectangle's top-left corner at the origin.
    const float* v = m_viewRect;
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // For a view from y 50 to 250 the negated range is -250 to -50; adding 250 moves it to 0 to
    // 200, which matches the projection's height.
    const MathVec3 offset{-v[0], v[3], 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    // The small minimum keeps an empty view rectangle from producing a projection with zero
    // extent.
    const GrRect projection{0, 0, std::max(v[2] - v[0], 1e-3f), std::max(v[3] - v[1], 1e-3f)};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &projection, 1);

    const float T = m_transparency, d = m_amount;
    const uint32_t m = MapViewByte(T);
    auto add = [this](HGrModel model) {
        if (model)
            m_drawList.push_back(model);
    };
    MapViewSetColor(m_parchment, MapViewArgb(m));
    add(m_parchment);
    EndGroup();
    if (d == 0) {
        const uint32_t a = MapViewByte(T);
        MapViewSetColor(m_satelliteGrid, MapViewArgb(a));
        add(m_satelliteGrid);
        EndGroup();
        m_drawnMarker = 1;
        m_markerAlpha = a;
    } else {
        // The fourth root brings the chunks in early: at amount 0.0625 they already have half
        // their alpha, while the satellite layer over them is still at 0.94.
        const float chunkAlpha = std::pow(d, 0.25f) * T;
        for (uint32_t r = 0; r < m_visibleRows; ++r)
            for (uint32_t c = 0; c < m_visibleColumns; ++c) {
                // Widened to a signed 64-bit value because adding the unsigned counter to a
                // negative first column would otherwise wrap to a huge number and get past the
                // test below.
                const int64_t column = (int64_t)m_firstColumn + c, row = (int64_t)m_firstRow + r;
                if (column < 0 || row < 0)
                    continue;
                CMapChunk* chunk = m_chunks.Find((uint32_t)column, (uint32_t)row);
                if (!chunk || !chunk->model)
                    continue;
                // The chunk fades in over the last quarter second of fadeTime: 0.125 left gives
                // 0.5, and 0.25 or more gives alpha 0 through the clamp in MapViewByte.
                const float fade = chunk->fadeTime > 0 ? 1 - 4 * chunk->fadeTime : 1;
                MapViewSetColor(chunk->model, MapViewArgb(MapViewByte(chunkAlpha * fade)));
                add(chunk->model);
            }
        EndGroup();
        // This choice lasts only at full detail. While the satellite layer is still blended in,
        // the block below replaces it with marker 1 and that layer's alpha.
        m_drawnMarker = MapPointIsAbsent(m_marker[0]) ? 1 : 0;
        m_markerAlpha = MapViewByte(chunkAlpha);
        if (d < 1) {
            const uint32_t a = MapViewByte((1 - d) * T);
            MapViewSetColor(m_satelliteGrid, MapViewArgb(a));
            add(m_satelliteGrid);
            EndGroup();
            m_drawnMarker = 1;
            m_markerAlpha = a;
        }
    }
    for (HGrModel f : m_frontierModels) {
        MapViewSetColor(f, MapViewArgb(m));
        add(f);
    }
    EndGroup();
    MapViewSetColor(m_pattern, MapViewGrey(MapViewByte(d * T)));
    add(m_pattern);
    EndGroup();
    if (m_animated) {
        // Layer A stays full up to amount 0.75, is at half at 0.85 and is gone from 0.95 on.
        const float c = std::clamp(1 - (d - 0.75f) / 0.2f, 0.0f, 1.0f);
        MapViewSetColor(m_layerB, MapViewGrey(MapViewByte(d * T)));
        add(m_layerB);
        MapViewSetColor(m_layerA, MapViewArgb(MapViewByte(c * T)));
        add(m_layerA);
    }
    if (m_footprintsShown && !m_footprintPoints.empty()) {
        MapViewSetColor(m_footprintModel, MapViewGrey(MapViewByte(d * T)));
        add(m_footprintModel);
    }
    MapViewSetColor(m_border, MapViewGrey(m));
    add(m_border);
    EndGroup();

    if (!m_drawList.empty())
        GrModelsAttachView((uint32_t)m_drawList.size(), m_drawList.data());
    for (size_t g = 1; g < m_groupBounds.size(); ++g) {
        const uint32_t begin = m_groupBounds[g - 1], end = m_groupBounds[g];
        // Skips groups whose models were all absent, so no draw call is made with a count of 0.
        if (end > begin)
            GrDeviceDrawModels(nullptr, end - begin, m_drawList.data() + begin, 0);
    }
    m_drawList.clear();
    m_groupBounds.assign(1, 0);
}

void CMapView::DrawMarker() {
    const uint32_t k = m_drawnMarker;
    const MapPoint p = m_marker[k];
    HGrModel model = m_markerModel[k];
    if (MapPointIsAbsent(p) || !model)
        return;
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const MathVec3 at{p.x, -p.y, 0}, axis{0, 0, -1};
    // The rotation is applied closest to the quad, then the scale, then the move, so the marker
    // turns about its own centre. At marker scale 1 it is 24 map units across.
    GrTransformTranslate(GR_TRANSFORM_MODEL, &at);
    GrTransformScaleUniform(GR_TRANSFORM_MODEL, 24 * m_markerScale);
    GrTransformRotate(GR_TRANSFORM_MODEL, m_markerAngle[k], &axis);
    GrModelSetTransform(model, 0);
    float alpha = (float)m_markerAlpha;
    const float dx = p.x - m_player.x, dy = p.y - m_player.y;
    const float d2 = dx * dx + dy * dy;
    // At full detail the marker fades as the player nears it: 18 units away it has half its alpha,
    // and on the spot it has none.
    if (m_amount == 1 && d2 <= kMapViewMarkerFade * kMapViewMarkerFade)
        alpha *= std::sqrt(d2) / kMapViewMarkerFade;
    MapViewSetColor(model, MapViewArgb((uint32_t)alpha));
    GrModelAttachView(model);
    GrDeviceDrawModels(nullptr, 1, &model, 0);
}
