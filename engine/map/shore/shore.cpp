// Shore chains, their import and the cell window (shore.h).
#include "engine/map/shore/shore.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapstandin.h"
#include "engine/map/vis/mapvis.h"

namespace {

constexpr uint32_t SHORE_MAGIC = 0x53484F52;  // "ROHS"
constexpr uint32_t SHORE_VERSION = 3;
constexpr uint32_t SHORE_END_TAG = 255;
// The window spans at most 10 cells per axis, one less than the grid, so two cells of one window
// never fall on the same slot. Widening the window past 11 cells would break that.
constexpr int32_t GRID_DIM = 11;
constexpr int32_t WINDOW_BEFORE = 5;
constexpr uint32_t STRIP_VERTEX_FORMAT = 0x109;
// With both transfer flags the geoset takes over the vertex and index blocks, which is why
// BuildCell allocates fresh blocks for it and doesn't free them after the call.
constexpr uint32_t STRIP_GEOSET_FLAGS = GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES;
// Material state bits: the wave material is still to be validated, and it
// can be drawn.
constexpr uint32_t SHORE_MATERIAL_VALIDATE = 0x1;
constexpr uint32_t SHORE_MATERIAL_DRAWABLE = 0x2;

// One imported polyline with the bounds of its points. A texture width of 0 means the size has not
// been looked up yet; TextureSize fills it when a cell first needs the chain.
struct ShoreChain {
    float rate;
    float minX, minY, maxX, maxY;
    float height;
    bool loop;
    float edgeAlpha;
    uint32_t textureWidth = 0, textureHeight = 0;
    std::wstring texture;
    std::vector<float> points;  // x, y pairs
};

// The strips of one cell. Entry j of reciprocalRates belongs to submodel j of both models, so the
// order must stay that of the geosets. A null modelA marks a cell with nothing to draw, and modelB
// can be null on its own when cloning fails.
struct ShoreCell {
    std::vector<float> reciprocalRates;
    HGrModel modelA = nullptr, modelB = nullptr;
};

// Shared by all shores and asked lazily while cells are built, so a reader set after a chain has
// its size no longer affects that chain.
ShoreTextureSizeReader s_textureSizeReader;

}  // namespace

struct Shore {
    std::vector<ShoreChain> chains;
    // The eye clamped to the map, as of the last move. ShoreRender derives the visibility chunk
    // from it, so it has to follow moves that stay within a cell too.
    MathVec3 camera;
    ShoreCell cells[GRID_DIM * GRID_DIM];
    // Half-open cell ranges: x1 and y1 are the first cells outside. All zeros is the empty window.
    ShoreWindow window{0, 0, 0, 0};
    int32_t cellsX = 0, cellsY = 0;
    double waveTime = 0.0;
    MathVec3 lightDirection{0.0f, 0.0f, 1.0f};
    uint8_t red = 255, green = 255, blue = 255;
    float x0, y0, x1, y1;
    // Starts at VALIDATE (1), then becomes DRAWABLE (2) when the device accepts the wave material
    // or 0 when it refuses. At 0 StripMaterial goes straight to the plain material.
    uint32_t materialState = SHORE_MATERIAL_VALIDATE;
    // Scratch list of handles still owned by the cells; ShoreRender empties it first and hands
    // duplicates to its caller.
    TArray<HGrModel> renderList;
    uint32_t built = 0, freed = 0;
};

namespace {

// Maps a cell to its slot by coordinates modulo 11, the second modulo keeping negative input in
// range: -1 gives -1, then 10. Cell (12, 3) lands on column 1, row 3, index 34. Any coordinate
// yields some slot, so callers must know that the cell is in the window.
ShoreCell& Slot(Shore* shore, int32_t cx, int32_t cy) {
    const int32_t sx = ((cx % GRID_DIM) + GRID_DIM) % GRID_DIM;
    const int32_t sy = ((cy % GRID_DIM) + GRID_DIM) % GRID_DIM;
    return shore->cells[sy * GRID_DIM + sx];
}

bool Inside(const ShoreWindow& w, int32_t cx, int32_t cy) {
    return cx >= w.x0 && cx < w.x1 && cy >= w.y0 && cy < w.y1;
}

// Also runs for cells that left the window without models, so that the freed count matches
// BuildCell, which counts empty cells as well. Clearing the rates matters because BuildCell
// appends to them when the slot is reused.
void FreeCell(Shore* shore, ShoreCell* cell) {
    if (cell->modelA)
        HandleClose(cell->modelA);
    if (cell->modelB)
        HandleClose(cell->modelB);
    cell->modelA = cell->modelB = nullptr;
    cell->reciprocalRates.clear();
    ++shore->freed;
}

// The width doubles as the "already known" mark, so a width of 0 counts as a failure and becomes
// 128. The fallback is stored like a real size, which keeps the log line to one per chain.
void TextureSize(ShoreChain* chain) {
    if (chain->textureWidth)
        return;
    uint32_t w = 0, h = 0;
    if (!s_textureSizeReader || !s_textureSizeReader(chain->texture.c_str(), &w, &h) || !w) {
        LogMsgA(2, "Could not get texture dimensions for shore texture.\n");
        w = h = 128;
    }
    chain->textureWidth = w;
    chain->textureHeight = h;
}

}  // namespace

HGrMaterial ShoreCreateWaveMaterial(HGrTexture texture) {
    // One pass blended by its alpha: the strip texture times the vertex
    // colour (the fade towards the outer edge), then times the texture
    // factor, which the back end loads with the submodel colour (the shore's
    // light and the wave's opacity).
    const uint32_t bufferOp = 7;
    const uint32_t stageCount = 2;
    const uint32_t args[2] = {0x1 | 0x2 | 0x400 | 0x800, 0x4 | 0x8};
    // Only the first stage samples a texture; the second has none, hence its coordinate set and
    // transform of -1.
    const HGrTexture textures[2] = {texture, nullptr};
    const uint32_t colorOps[2] = {13, 13}, alphaOps[2] = {13, 13};
    // Stage 0: vertex colour, clamped v, coordinates through transform 0,
    // anisotropic filtering, as the plain layer.
    const uint32_t stageFlags[2] = {0x2960, 0};
    const int32_t sets[2] = {0, -1}, transforms[2] = {0, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, args, textures, colorOps, alphaOps, stageFlags, sets,
                                  transforms, 64, 6);
}

namespace {

// The wave material where the device draws it, else the plain one; the first
// wave material a shore makes is validated, and a refusal holds for the
// shore's life. Without a device (nothing to ask) the plain material serves
// and the validation waits for a cell built with one.
HGrMaterial StripMaterial(Shore* shore, const ShoreChain& chain) {
    HGrTexture texture = GrTextureCreateFromFile(chain.texture.c_str(), 0);
    HGrMaterial material = nullptr;
    // Either bit lets the wave material be tried: not asked yet, or asked and accepted. Without a
    // default device the state stays untouched, so the question is still open for a later cell.
    if (texture && GrDeviceHasDefault() &&
        (shore->materialState & (SHORE_MATERIAL_VALIDATE | SHORE_MATERIAL_DRAWABLE))) {
        material = ShoreCreateWaveMaterial(texture);
        if (shore->materialState & SHORE_MATERIAL_VALIDATE) {
            shore->materialState &= ~SHORE_MATERIAL_VALIDATE;
            // A wave material that could not be created counts as a refusal too, and the shore
            // then stays with the plain one.
            if (material && GrDeviceValidateMaterial(nullptr, material)) {
                shore->materialState |= SHORE_MATERIAL_DRAWABLE;
            } else {
                shore->materialState &= ~SHORE_MATERIAL_DRAWABLE;
                // The refused material is released here and set to null so that the plain branch
                // below replaces it.
                if (material)
                    HandleClose(material);
                material = nullptr;
            }
        }
    }
    // Reached after a refusal, without a texture or device, and also when creating the wave
    // material fails after an earlier acceptance.
    if (!material) {
        const uint32_t op = 7;
        const uint32_t layerFlags = 0x2962;
        material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 64, 6);
    }
    // Both materials are made from this handle, so it can be closed only after the last creation
    // call.
    if (texture)
        HandleClose(texture);
    return material;
}

// Builds one geoset and one material per chain that has a strip in the cell, then joins them into
// a single model with one submodel per strip. The slot must have been emptied by FreeCell before,
// because the models are overwritten and the rates appended.
void BuildCell(Shore* shore, int32_t cx, int32_t cy) {
    ++shore->built;
    ShoreCell& cell = Slot(shore, cx, cy);
    const float x0 = shore->x0 + SHORE_CELL_SIZE * static_cast<float>(cx);
    const float y0 = shore->y0 + SHORE_CELL_SIZE * static_cast<float>(cy);
    const float x1 = x0 + SHORE_CELL_SIZE, y1 = y0 + SHORE_CELL_SIZE;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
    for (ShoreChain& chain : shore->chains) {
        // The larger of the low edges must lie below the smaller of the high edges on both axes.
        // For a cell of 0..3072 and a chain of 3000..5000 that is 3000 < 3072, an overlap. It
        // spares distant chains the texture lookup and the strip building.
        if (!((x0 > chain.minX ? x0 : chain.minX) < (x1 < chain.maxX ? x1 : chain.maxX) &&
              (y0 > chain.minY ? y0 : chain.minY) < (y1 < chain.maxY ? y1 : chain.maxY)))
            continue;
        TextureSize(&chain);
        // The two arrays are reused from chain to chain, and the strip builder appends, so
        // leftovers of the previous chain must go first.
        vertices.SetCount(0, 0);
        indices.SetCount(0, 0);
        const ShoreStripInput in{x0, y0, x1, y1, static_cast<uint32_t>(chain.points.size() / 2), chain.points.data(),
                                 chain.height, chain.loop, chain.textureWidth, chain.textureHeight, chain.edgeAlpha};
        // Overlapping bounds don't mean that a segment starts in this cell, so the builder can
        // still come back with nothing.
        if (!ShoreBuildStripGeometry(in, &vertices, &indices))
            continue;
        // The geoset takes both buffers (blocks of the program's allocator).
        void* vertexBlock = MEM_ALLOC(vertices.Count() * sizeof(ShoreVertex), 0);
        uint16_t* indexBlock = static_cast<uint16_t*>(MEM_ALLOC(indices.Count() * sizeof(uint16_t), 0));
        std::memcpy(vertexBlock, vertices.Ptr(), vertices.Count() * sizeof(ShoreVertex));
        std::memcpy(indexBlock, indices.Ptr(), indices.Count() * sizeof(uint16_t));
        HGrGeoset geoset = GrGeosetCreate(vertices.Count(), STRIP_VERTEX_FORMAT, vertexBlock, indices.Count(),
                                          indexBlock, STRIP_GEOSET_FLAGS);
        if (!geoset)
            continue;
        geosets.push_back(geoset);
        // Pushed even when null, to keep materials and geosets at the same index; the closing loop
        // below checks for null.
        materials.push_back(StripMaterial(shore, chain));
        // A rate with no finite reciprocal (no number, or too small) has no
        // waves, as rate 0.
        const float reciprocal = chain.rate != 0.0f ? 1.0f / chain.rate : 0.0f;
        // A rate of 4 is stored as 0.25. A rate of 1e-39 would give infinity as a float and is
        // stored as 0. The push happens only after the geoset exists, which keeps rates and
        // submodels in step.
        cell.reciprocalRates.push_back(std::isfinite(reciprocal) ? reciprocal : 0.0f);
    }
    if (geosets.empty())
        return;
    cell.modelA = GrModelCreate(static_cast<uint32_t>(geosets.size()), geosets.data(), materials.data(), nullptr,
                                nullptr);
    // Copy B shows the same strips at another phase, so it needs texture transforms and colours of
    // its own. If the clone fails the cell goes on with copy A alone.
    cell.modelB = cell.modelA ? GrModelClone(cell.modelA) : nullptr;
    for (HGrGeoset g : geosets)
        HandleClose(g);
    for (HGrMaterial m : materials)
        if (m)
            HandleClose(m);
    // Without a model the rates must go as well, or ShoreGetCellStrips would report strips that
    // have no model.
    if (!cell.modelA) {
        cell.reciprocalRates.clear();
        return;
    }
    // The models start from an identity transform, whatever the caller has on the stack, and the
    // pop restores that. ShoreAnimate later replaces it with the water offset.
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(cell.modelA, 0);
    if (cell.modelB)
        GrModelSetTransform(cell.modelB, 0);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
}

// Clamps the eye to the map, derives the window around its cell and, only if that window differs
// from the last, frees the cells that left and builds those that entered.
void UpdateWindow(Shore* shore, const MathVec3& eye) {
    MathVec3 p = eye;
    p.x = p.x < shore->x0 ? shore->x0 : p.x > shore->x1 ? shore->x1 : p.x;
    p.y = p.y < shore->y0 ? shore->y0 : p.y > shore->y1 ? shore->y1 : p.y;
    if (p.x == shore->camera.x && p.y == shore->camera.y)
        return;
    const MathVec3 old = shore->camera;
    shore->camera = p;
    const int32_t oldX = static_cast<int32_t>(std::floor((old.x - shore->x0) / SHORE_CELL_SIZE));
    const int32_t oldY = static_cast<int32_t>(std::floor((old.y - shore->y0) / SHORE_CELL_SIZE));
    const int32_t cx = static_cast<int32_t>(std::floor((p.x - shore->x0) / SHORE_CELL_SIZE));
    const int32_t cy = static_cast<int32_t>(std::floor((p.y - shore->y0) / SHORE_CELL_SIZE));
    if (cx == oldX && cy == oldY)
        return;
    // Five cells before the camera's cell, its own and four after: cell 20 gives 15..25 with 25
    // excluded. Near the edge the clamps below cut it, so cell 2 gives -3..7 and then 0..7.
    ShoreWindow w{cx - WINDOW_BEFORE, cy - WINDOW_BEFORE, cx + WINDOW_BEFORE, cy + WINDOW_BEFORE};
    w.x0 = w.x0 < 0 ? 0 : w.x0;
    w.y0 = w.y0 < 0 ? 0 : w.y0;
    w.x1 = w.x1 > shore->cellsX ? shore->cellsX : w.x1;
    w.y1 = w.y1 > shore->cellsY ? shore->cellsY : w.y1;
    // An inverted or empty range is brought to one form, so that the comparison with the previous
    // window recognises two empty windows as equal.
    if (w.x0 >= w.x1 || w.y0 >= w.y1)
        w = {0, 0, 0, 0};
    const ShoreWindow was = shore->window;
    // A new camera cell need not change the window: on a map 4 cells wide, cells 0 and 1 both
    // clamp to 0..4.
    if (w.x0 == was.x0 && w.y0 == was.y0 && w.x1 == was.x1 && w.y1 == was.y1)
        return;
    // Cells keep their slots (cell coordinates modulo the grid), so the kept
    // ones stay where they are.
    for (int32_t y = was.y0; y < was.y1; ++y)
        for (int32_t x = was.x0; x < was.x1; ++x)
            if (!Inside(w, x, y))
                FreeCell(shore, &Slot(shore, x, y));
    // The cells leaving must be freed before this point, since an entering cell can take over the
    // slot of one. Going from 15..25 to 17..27, cell 26 needs slot 4, which cell 15 held.
    shore->window = w;
    for (int32_t y = w.y0; y < w.y1; ++y)
        for (int32_t x = w.x0; x < w.x1; ++x)
            if (!Inside(was, x, y))
                BuildCell(shore, x, y);
}

// Turns one phase into a texture offset and an opacity for submodel `index`. The shore's light
// goes into the colour here, so a change made by ShoreSetLight shows at the next ShoreAnimate.
void ApplyPhase(Shore* shore, HGrModel model, uint32_t index, float phase, float u) {
    float v, alpha;
    ShoreWavePhase(phase, &v, &alpha);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 offset{u, v, 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    float a = alpha * 255.0f;
    // Written as a negated comparison so that a NaN also becomes 0; converting a NaN or a negative
    // value to unsigned would be undefined. An alpha of 0.5 gives 127.5, floored to 127 in the top
    // byte.
    a = !(a > 0.0f) ? 0.0f : a > 255.0f ? 255.0f : a;
    const GrColor color{static_cast<uint32_t>(std::floor(a)) << 24 | uint32_t(shore->red) << 16 |
                        uint32_t(shore->green) << 8 | shore->blue};
    GrModelSetSubmodelColor(model, index, &color);
}

void ShoreAnimate(Shore* shore, float elapsed, float waterZ) {
    shore->waveTime += elapsed;
    // Only water below 0 moves the strips: a level of -12 lowers them by 12, a level of 5 leaves
    // them in place.
    const MathVec3 lift{0.0f, 0.0f, waterZ < 0.0f ? waterZ : 0.0f};
    // Goes through the slots rather than the window; slots outside the window have null models, as
    // UpdateWindow frees cells on leaving.
    for (ShoreCell& cell : shore->cells) {
        if (!cell.modelA)
            continue;
        GrTransformPush(GR_TRANSFORM_MODEL);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTransformTranslate(GR_TRANSFORM_MODEL, &lift);
        GrModelSetTransform(cell.modelA, 0);
        if (cell.modelB)
            GrModelSetTransform(cell.modelB, 0);
        GrTransformPop(GR_TRANSFORM_MODEL, 1);
        for (uint32_t j = 0; j < cell.reciprocalRates.size(); ++j) {
            float a, b;
            ShoreWavePhases(shore->waveTime, cell.reciprocalRates[j], &a, &b);
            ApplyPhase(shore, cell.modelA, j, a, 0.0f);
            // Copy B is also shifted by -0.65 in u, so the two copies don't show the same part of
            // the texture side by side in time.
            if (cell.modelB)
                ApplyPhase(shore, cell.modelB, j, b, -0.65f);
        }
    }
}

// The chunk readers: header, chains, end.
bool ReadChains(Shore* shore, const uint8_t** cursor, const uint8_t* end, const std::vector<const wchar_t*>& names) {
    uint32_t count;
    if (!MapChunkReadU32(cursor, end, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t flags, pointCount, nameIndex;
        float height, edgeAlpha, rate;
        const uint8_t* points;
        // The whole record is read before its values are judged. That leaves the cursor at the
        // next chain, so the `continue` statements below can drop one chain without losing the
        // rest.
        if (!MapChunkReadU32(cursor, end, &flags) || !MapChunkReadF32(cursor, end, &height) ||
            !MapChunkReadF32(cursor, end, &edgeAlpha) || !MapChunkReadF32(cursor, end, &rate) ||
            !MapChunkReadU32(cursor, end, &pointCount) || !MapChunkReadArray(cursor, end, pointCount, 8, &points) ||
            !MapChunkReadU32(cursor, end, &nameIndex))
            return false;
        // The negated range test also catches a NaN. Unlike the checks after it, this one rejects
        // the whole chunk.
        if (!(edgeAlpha >= 0.0f && edgeAlpha <= 1.0f)) {
            LogMsgA(2, "Shore: chain %u has an edge alpha outside 0..1\n", i);
            return false;
        }
        // A strip needs a segment and a texture: such a chain is left out.
        if (pointCount < 2) {
            LogMsgA(2, "Shore: chain %u has %u point(s) and is skipped\n", i, pointCount);
            continue;
        }
        if (nameIndex >= names.size()) {
            LogMsgA(2, "Shore: chain %u names texture %u of %u and is skipped\n", i, nameIndex,
                    static_cast<unsigned>(names.size()));
            continue;
        }
        ShoreChain chain;
        chain.loop = flags & 1;
        chain.height = height;
        chain.edgeAlpha = edgeAlpha;
        chain.rate = rate;
        chain.texture = names[nameIndex];
        chain.points.resize(2 * pointCount);
        std::memcpy(chain.points.data(), points, 8 * pointCount);
        chain.minX = chain.maxX = chain.points[0];
        chain.minY = chain.maxY = chain.points[1];
        // Kept apart from the bounds because comparisons with a NaN are false: a NaN after the
        // first point would leave the minimum and maximum unchanged and go unnoticed.
        bool finite = true;
        for (uint32_t k = 0; k < pointCount; ++k) {
            const float x = chain.points[2 * k], y = chain.points[2 * k + 1];
            finite = finite && std::isfinite(x) && std::isfinite(y);
            chain.minX = x < chain.minX ? x : chain.minX;
            chain.maxX = x > chain.maxX ? x : chain.maxX;
            chain.minY = y < chain.minY ? y : chain.minY;
            chain.maxY = y > chain.maxY ? y : chain.maxY;
        }
        // A chain reaching more than a cell beyond the map (or to no number)
        // would give strips whose bounds the graphics layer cannot hold.
        const bool inside = finite && chain.minX >= shore->x0 - SHORE_CELL_SIZE && chain.maxX <= shore->x1 + SHORE_CELL_SIZE &&
                            chain.minY >= shore->y0 - SHORE_CELL_SIZE && chain.maxY <= shore->y1 + SHORE_CELL_SIZE &&
                            std::isfinite(height) && std::fabs(height) <= 1e6f;
        // On a map from 0 to 98304, x may run from -3072 to 101376.
        if (!inside) {
            LogMsgA(2, "Shore: chain %u lies beyond the map and is skipped\n", i);
            continue;
        }
        shore->chains.push_back(std::move(chain));
    }
    return true;
}

}  // namespace

Shore* ShoreCreate(const MapParams* params) {
    Shore* shore = new Shore;
    shore->x0 = params->x0;
    shore->y0 = params->y0;
    shore->x1 = params->x1;
    shore->y1 = params->y1;
    // Starts the camera one map size outside the map. The first clamped eye therefore differs from
    // it, and the first ShoreUpdate gets past the early return and builds the window.
    shore->camera = {params->x0 - (params->x1 - params->x0), params->y1 + (params->y1 - params->y0), 0.0f};
    const float cellsX = std::round((params->x1 - params->x0) / SHORE_CELL_SIZE);
    const float cellsY = std::round((params->y1 - params->y0) / SHORE_CELL_SIZE);
    // A map 98304 units wide has 32 cells. A NaN, negative or huge extent fails the comparisons
    // and gives 0 cells, which keeps the window empty.
    shore->cellsX = cellsX > 0.0f && cellsX < 1e6f ? static_cast<int32_t>(cellsX) : 0;
    shore->cellsY = cellsY > 0.0f && cellsY < 1e6f ? static_cast<int32_t>(cellsY) : 0;
    shore->renderList.SetChunkSize(64);
    return shore;
}

Shore* ShoreImport(const MapParams* params, unsigned bytes, const void* data, const wchar_t* deps) {
    ASSERT_TEXT(!bytes || data, "!bloatDataLength || bloatData");
    // Pointers into `deps`, indexed by the chains' name index: "a", "b" and the closing empty
    // string give entries 0 and 1. ReadChains copies the names it uses, so the list is not needed
    // after the import.
    std::vector<const wchar_t*> names;
    if (deps)
        for (const wchar_t* name = deps; *name; name += std::wcslen(name) + 1)
            names.push_back(name);
    Shore* shore = ShoreCreate(params);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint32_t magic, version, endBytes;
    // The order follows the chunk: magic, version, chains, end section. The first failure stops
    // the reading, and the shore is destroyed with the chains read so far.
    if (!MapChunkReadU32(&cursor, end, &magic) || !MapChunkReadU32(&cursor, end, &version) ||
        magic != SHORE_MAGIC || version != SHORE_VERSION || !ReadChains(shore, &cursor, end, names) ||
        !MapChunkRead(MAP_STAGE_BLOAT, &cursor, end, SHORE_END_TAG, &endBytes)) {
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShoreDestroy(Shore* shore) {
    if (!shore)
        return;
    for (ShoreCell& cell : shore->cells)
        if (cell.modelA || cell.modelB)
            FreeCell(shore, &cell);
    delete shore;
}

void ShoreUpdate(Shore* shore, float elapsed, float waterZ, const MathVec3& eye) {
    ASSERT_TEXT(shore, "shore");
    // The window goes first so that cells built in this call get their water offset, wave phase
    // and light from ShoreAnimate before they can be drawn.
    UpdateWindow(shore, eye);
    ShoreAnimate(shore, elapsed, waterZ);
}

void ShoreSetLight(Shore* shore, const EnvLight* light, const MathVec3& sunDirection) {
    shore->lightDirection = sunDirection;
    uint8_t* out[3] = {&shore->red, &shore->green, &shore->blue};
    for (int i = 0; i < 3; ++i) {
        // With a sun z of 0.5, diffuse 0.5, intensity 1 and ambient 0.25 the sum is 0.5, so 127.5,
        // stored as 127. The clamp must precede the narrowing to 8 bits.
        float v = (sunDirection.z * light->diffuse[i] * light->intensity + light->ambient[i]) * 255.0f;
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        *out[i] = static_cast<uint8_t>(std::floor(v));
    }
}

void ShoreRender(Shore* shore, TArray<HGrModel>* models) {
    shore->renderList.SetCount(0, 0);
    const MathVec3& p = shore->camera;
    // 32 steps of 96 units make 3072, the cell size. For x 7000 from the edge that is step 72,
    // chunk 2. The y chunk is measured down from y1 instead.
    const int32_t chunkX = static_cast<int32_t>(std::floor((p.x - shore->x0) / 96.0f)) / 32;
    const int32_t chunkY = static_cast<int32_t>(std::floor((shore->y1 - p.y) / 96.0f)) / 32;
    const uint32_t* rows = MapGetVisGrid(MAP_VIS_TERRAIN, 4, nullptr);
    const int32_t chunkRows = static_cast<int32_t>(std::lround((shore->y1 - shore->y0) / SHORE_CELL_SIZE));
    const ShoreWindow& w = shore->window;
    for (int32_t cy = w.y0; cy < w.y1; ++cy) {
        for (int32_t cx = w.x0; cx < w.x1; ++cx) {
            ShoreCell& cell = Slot(shore, cx, cy);
            if (!cell.modelA)
                continue;
            // Cell rows count from y0, chunk rows from the map's top edge.
            const int32_t bx = cx - chunkX + 12;
            // Row and column 12 of the 25 x 25 grid stand for the camera's chunk. With 32 rows,
            // cell row 31 is chunk row 0; with the camera in chunk row 0 it maps to 12.
            const int32_t by = (chunkRows - 1 - cy) - chunkY + 12;
            // The range checks must come before the lookup, as they guard both the row index and
            // the shift.
            if (bx < 0 || bx >= 25 || by < 0 || by >= 25 || !((rows[by] >> bx) & 1))
                continue;
            shore->renderList.Add(cell.modelA);
            if (cell.modelB)
                shore->renderList.Add(cell.modelB);
        }
    }
    // The caller closes every entry of its list after the frame.
    for (uint32_t i = 0; i < shore->renderList.Count(); ++i)
        models->Add(HandleDuplicate(shore->renderList[i]));
}

void ShoreSetTextureSizeReader(ShoreTextureSizeReader reader) {
    s_textureSizeReader = reader;
}

ShoreWindow ShoreGetWindow(const Shore* shore) {
    return shore->window;
}

uint32_t ShoreGetChainCount(const Shore* shore) {
    return static_cast<uint32_t>(shore->chains.size());
}

ShoreChainInfo ShoreGetChain(const Shore* shore, uint32_t index) {
    ASSERT_TEXT(index < shore->chains.size(), "index < shore->chains.size()");
    const ShoreChain& c = shore->chains[index];
    return {c.loop, c.height, c.edgeAlpha, c.rate, c.minX, c.minY, c.maxX, c.maxY, c.texture.c_str(),
            static_cast<uint32_t>(c.points.size() / 2), c.points.data()};
}

uint32_t ShoreGetCellStrips(const Shore* shore, int32_t cx, int32_t cy, HGrModel* modelA, HGrModel* modelB) {
    // Slot would answer for a cell outside the window with another cell's models, for example cell
    // 15's for cell 26, so the window is checked first. The handles returned are the cell's own,
    // not duplicates.
    if (!Inside(shore->window, cx, cy)) {
        *modelA = *modelB = nullptr;
        return 0;
    }
    ShoreCell& cell = Slot(const_cast<Shore*>(shore), cx, cy);
    *modelA = cell.modelA;
    *modelB = cell.modelB;
    return static_cast<uint32_t>(cell.reciprocalRates.size());
}

// Both counts include cells without strips, so built minus freed is the number of cells now in the
// window.
void ShoreGetCellCounts(const Shore* shore, uint32_t* built, uint32_t* freed) {
    *built = shore->built;
    *freed = shore->freed;
}
