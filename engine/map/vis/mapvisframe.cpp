// The visibility grid as the map facade reaches it (engine/map/sight/sight.h):
// the per-frame update over the current map's terrain and vis data, and the
// debug view (an image of the window with the hidden
// cells dimmed on a screen quad, and the height boxes of the cells around
// the camera).
#include <cmath>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapdata.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/vis/mapvis.h"
#include "engine/map/vis/mapvisdebug.h"

namespace {

constexpr int32_t CHUNK_VERTICES = 33;
constexpr float MAPVIS_FRAME_VERTEX_STEP = 96.0f;
constexpr uint32_t DEBUG_CX = 512, DEBUG_CY = 512;
constexpr uint32_t DEBUG_IMAGE = DEBUG_CX / 2;
constexpr uint16_t DEBUG_BACKGROUND = 0x5555;
constexpr uint16_t DEBUG_UNDER_WATER = 13201;
constexpr int32_t DEBUG_BOX_RADIUS = 16;
constexpr float DEBUG_LINE_HALF_WIDTH = 2.0f;
// The cell that the debug boxes mark in a colour of its own.
constexpr uint32_t DEBUG_MARKED_X = 136, DEBUG_MARKED_Y = 129;

// The map whose terrain and vis data the grid reads; a new map (or the reset
// at map creation) binds the grid again at the next update.
const MapData* s_bound;
// The debug view's graphics objects, released with the map.
HGrTexture s_debugTexture;
HGrModel s_debugQuad;
HGrModel s_debugBoxes;

// The 33 x 33 vertices from (column, row); vertices past the terrain's last
// sample repeat the edge.
void ReadTerrainHeights(void* context, uint32_t column, uint32_t row, float* heights) {
    Terrain* terrain = static_cast<Terrain*>(context);
    if (!terrain) {
        for (int32_t i = 0; i < CHUNK_VERTICES * CHUNK_VERTICES; ++i)
            heights[i] = 0.0f;
        return;
    }
    const uint32_t lastX = terrain->dims.x, lastY = terrain->dims.y;
    const uint32_t x0 = column < lastX ? column : lastX;
    const uint32_t y0 = row < lastY ? row : lastY;
    const uint32_t x1 = column + CHUNK_VERTICES <= lastX + 1 ? column + CHUNK_VERTICES : lastX + 1;
    const uint32_t y1 = row + CHUNK_VERTICES <= lastY + 1 ? row + CHUNK_VERTICES : lastY + 1;
    const uint32_t w = x1 > x0 ? x1 - x0 : 1, h = y1 > y0 ? y1 - y0 : 1;
    float read[CHUNK_VERTICES * CHUNK_VERTICES];
    TerrainRowIter<float> iter;
    TerrainGetRect(&iter, terrain, {x0, y0, x0 + w, y0 + h});
    for (uint32_t i = 0; i < w * h; ++i) {
        read[i] = *TerrainRowIterCurrent(&iter);
        TerrainRowIterNext(&iter);
    }
    for (int32_t r = 0; r < CHUNK_VERTICES; ++r) {
        const uint32_t rr = (uint32_t)r < h ? (uint32_t)r : h - 1;
        for (int32_t c = 0; c < CHUNK_VERTICES; ++c) {
            const uint32_t cc = (uint32_t)c < w ? (uint32_t)c : w - 1;
            heights[CHUNK_VERTICES * r + c] = read[rr * w + cc];
        }
    }
}

void Bind(const MapData* map) {
    MapVisSource source{};
    source.x0 = map->params.x0;
    source.y0 = map->params.y0;
    source.x1 = map->params.x1;
    source.y1 = map->params.y1;
    source.heights = ReadTerrainHeights;
    source.heightContext = map->terrain;
    source.visData = map->visData;
    MapVisBindSource(source);
    s_bound = map;
}

void ReleaseDebug() {
    if (s_debugTexture)
        HandleClose(s_debugTexture);
    if (s_debugQuad)
        HandleClose(s_debugQuad);
    if (s_debugBoxes)
        HandleClose(s_debugBoxes);
    s_debugTexture = nullptr;
    s_debugQuad = nullptr;
    s_debugBoxes = nullptr;
}

bool MapvisFrameGridBit(uint32_t type, uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t words = ((MAP_VIS_CX >> level) + 31) >> 5;
    return (MapVisGetGrid(type, level, nullptr)[y * words + (x >> 5)] >> (x & 31)) & 1;
}

struct LineVertex {
    float x, y, z, u, v;
};

// A vertical line (a thin upright quad) from z0 to z1 at (x, y).
void AddLine(std::vector<LineVertex>* vertices, std::vector<uint16_t>* indices, float x, float y, float z0, float z1) {
    const uint16_t base = (uint16_t)vertices->size();
    vertices->push_back({x - DEBUG_LINE_HALF_WIDTH, y, z0, 0, 0});
    vertices->push_back({x + DEBUG_LINE_HALF_WIDTH, y, z0, 0, 0});
    vertices->push_back({x + DEBUG_LINE_HALF_WIDTH, y, z1, 0, 0});
    vertices->push_back({x - DEBUG_LINE_HALF_WIDTH, y, z1, 0, 0});
    for (uint16_t corner : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
        indices->push_back((uint16_t)(base + corner));
}

HGrModel BuildBoxes(const MapData* map, const MapVisState& state) {
    static const uint32_t colors[4] = {0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FFFFu};
    std::vector<LineVertex> vertices[4];
    std::vector<uint16_t> indices[4];
    const int32_t cx = state.cameraCellX, cy = state.cameraCellY;
    const int32_t lo = 0, hi = (int32_t)MAP_VIS_CX - 1;
    for (int32_t row = cy - DEBUG_BOX_RADIUS; row <= cy + DEBUG_BOX_RADIUS; ++row) {
        for (int32_t col = cx - DEBUG_BOX_RADIUS; col <= cx + DEBUG_BOX_RADIUS; ++col) {
            if (row < lo || row > hi || col < lo || col > hi)
                continue;
            float top, bottom;
            MapVisGetCell((uint32_t)col, (uint32_t)row, &top, &bottom);
            if (!std::isfinite(top) || !std::isfinite(bottom) || top < -1e30f)
                continue;  // the walls at and beyond the map's edge
            unsigned kind = MapvisFrameGridBit(MAP_VIS_TERRAIN, 0, (uint32_t)col, (uint32_t)row) ? 0 : 1;
            if (col == cx && row == cy)
                kind = 2;
            else if ((uint32_t)col == DEBUG_MARKED_X && (uint32_t)row == DEBUG_MARKED_Y)
                kind = 3;
            const float x = map->params.x0 + MAPVIS_FRAME_VERTEX_STEP * (float)(state.originColumn + 2 * col);
            const float y = map->params.y1 - MAPVIS_FRAME_VERTEX_STEP * (float)(state.originRow + 2 * row);
            const float size = 2.0f * MAPVIS_FRAME_VERTEX_STEP;
            AddLine(&vertices[kind], &indices[kind], x, y, top, bottom);
            AddLine(&vertices[kind], &indices[kind], x + size, y, top, bottom);
            AddLine(&vertices[kind], &indices[kind], x, y - size, top, bottom);
            AddLine(&vertices[kind], &indices[kind], x + size, y - size, top, bottom);
        }
    }
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    for (unsigned kind = 0; kind < 4; ++kind) {
        if (indices[kind].empty())
            continue;
        geosets.push_back(GrGeosetCreate((uint32_t)vertices[kind].size(), GR_VERTEX_XYZ_UV, vertices[kind].data(),
                                         (uint32_t)indices[kind].size(), indices[kind].data(), 0));
        const GrColor color = {colors[kind]};
        materials.push_back(GrBuildMaterialColor(&color, 0, 0));
    }
    HGrModel model = nullptr;
    if (!geosets.empty())
        model = GrModelCreate((uint32_t)geosets.size(), geosets.data(), materials.data(), nullptr, nullptr);
    for (HGrGeoset geoset : geosets)
        HandleClose(geoset);
    for (HGrMaterial material : materials)
        HandleClose(material);
    if (model) {
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrModelSetTransform(model, 0);
    }
    return model;
}

// A 16-bit colour for each terrain surface type (the type's low four bits).
const uint16_t s_surfaceColors[16] = {0x4C08, 0x6B4D, 0x8C51, 0x3A06, 0x52AA, 0x9CD3, 0x7BCF, 0x2965,
                                      0x5AEB, 0xA514, 0x4A49, 0x62EC, 0x8410, 0x39E7, 0x6B6D, 0xBDF7};

}  // namespace

// ---------------------------------------------------------------------------
// The facade's calls.

bool MapVisUpdate(const MathVec3& eye, float waterLevel, bool* waterVisible) {
    ASSERT_TEXT(waterVisible, "waterVisible");
    const MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    if (map != s_bound)
        Bind(map);
    uint32_t recomputed = 0, water = 0;
    MapVisUpdate(eye.x, eye.y, eye.z, waterLevel, &recomputed, &water);
    *waterVisible = water != 0;
    return recomputed != 0;
}

void MapVisSetAllVisible() {
    MapVisSetAllGridVisible();
}

void MapVisResetDebug() {
    // A new map: the grid starts over (bias 240, cache invalid) before the
    // map's vis data hands it its bias, and binds the map at its first
    // update.
    ReleaseDebug();
    MapVisResetForMap();
    s_bound = nullptr;
}

void MapVisReleaseDebugTextures() {
    ReleaseDebug();
    s_bound = nullptr;
}

void MapVisDebugImage(const MapData* map, uint16_t* image) {
    for (uint32_t i = 0; i < DEBUG_IMAGE * DEBUG_IMAGE; ++i)
        image[i] = DEBUG_BACKGROUND;
    MapVisState state;
    MapVisGetState(&state);
    Terrain* terrain = map->terrain;
    for (uint32_t y = 0; y < DEBUG_CY; y += 2) {
        for (uint32_t x = 0; x < DEBUG_CX; x += 2) {
            const int64_t vx = (int64_t)state.originColumn + x, vy = (int64_t)state.originRow + y;
            if (!terrain || vx < 0 || vy < 0 || vx > terrain->dims.x || vy > terrain->dims.y)
                continue;
            const uint32_t xImage = x / 2, yImage = y / 2;
            ASSERT_TEXT(xImage < DEBUG_CX, "xImage < DEBUG_CX");
            ASSERT_TEXT(yImage < DEBUG_CY, "yImage < DEBUG_CY");
            TerrainRowIter<float> iter;
            TerrainGetRect(&iter, terrain, {(uint32_t)vx, (uint32_t)vy, (uint32_t)vx + 1, (uint32_t)vy + 1});
            const float z = *TerrainRowIterCurrent(&iter);
            const uint32_t type = TerrainGetSurfaceType(terrain, (uint32_t)vx, (uint32_t)vy);
            image[yImage * DEBUG_IMAGE + xImage] = z < state.waterPlane ? s_surfaceColors[type & 15] : DEBUG_UNDER_WATER;
        }
    }
    // The hidden cells of level 0, then of level 4, dimmed (each pass once
    // more). A level shows when its cell size divides the image.
    for (uint32_t level : {0u, MAP_VIS_MIP_LEVELS - 1}) {
        const uint32_t levelMask = (1u << level) - 1;
        ASSERT_TEXT(!(DEBUG_CY & levelMask), "!(DEBUG_CY & levelMask)");
        for (uint32_t y = 0; y < DEBUG_IMAGE; ++y) {
            for (uint32_t x = 0; x < DEBUG_IMAGE; ++x) {
                if (MapvisFrameGridBit(MAP_VIS_TERRAIN, level, x >> level, y >> level))
                    continue;
                uint16_t& pixel = image[y * DEBUG_IMAGE + x];
                pixel = MapVisDebugDim(pixel);
            }
        }
    }
}

uint16_t MapVisDebugDim(uint16_t color) {
    const uint32_t r = color >> 11, g = (color >> 5) & 63, b = color & 31;
    const uint32_t nr = (g + 4 * r + 2 * b) >> 4;
    const uint32_t ng = (2 * (g + r + b)) >> 3;
    const uint32_t nb = (g + 2 * r + 4 * b) >> 4;
    return (uint16_t)((nr & 31) << 11 | (ng & 63) << 5 | (nb & 31));
}

void MapVisDebugDraw() {
    const MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    ReleaseDebug();
    // The image is made in RGB 565 and uploaded widened to ARGB 8888, the
    // format every back end and the test fakes take.
    std::vector<uint16_t> image(DEBUG_IMAGE * DEBUG_IMAGE);
    MapVisDebugImage(map, image.data());
    const uint32_t dims[2] = {DEBUG_IMAGE, DEBUG_IMAGE};
    void* levelBits = nullptr;
    void* bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, &levelBits);
    uint32_t* out = static_cast<uint32_t*>(levelBits);
    for (size_t i = 0; i < image.size(); ++i) {
        const uint32_t c = image[i];
        const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        out[i] = 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
    }
    s_debugTexture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    if (s_debugTexture) {
        const uint32_t op = 0, layerFlags = 0;
        HGrMaterial material = GrMaterialCreate(1, &s_debugTexture, &op, &layerFlags, nullptr, nullptr, 0, 0);
        const float rect[4] = {-1.0f, 0.0f, 0.0f, 1.0f};  // the view's top-left quarter
        s_debugQuad = GrBuildQuadModel(rect, 0.5f, 1, material);
        if (material)
            HandleClose(material);
    }
    MapVisState state;
    MapVisGetState(&state);
    s_debugBoxes = BuildBoxes(map, state);
}

void MapVisAddDebugBoxes(TArray<HGrModel>* models) {
    if (s_debugBoxes)
        models->Add(HandleDuplicate(s_debugBoxes));
}

void MapVisAddDebugQuad(TArray<HGrModel>* models) {
    if (!s_debugQuad)
        return;
    // The quad lies in clip space: identity projection and camera.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrModelAttachView(s_debugQuad);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    models->Add(HandleDuplicate(s_debugQuad));
}

HGrTexture MapVisDebugTexture() {
    return s_debugTexture;
}
