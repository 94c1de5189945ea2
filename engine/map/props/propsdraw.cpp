// The props' per-frame selection, their two draw passes and the fading of
// the props that hide the camera's target (props.h).
//
// Props live in a partition of 1536-unit cells over the map; an update takes
// the cells around the eye that the map's visibility grids (level 3: one bit
// per 1536-unit cell) mark as seen, and the stamps put each prop on a list
// once however many cells hold it.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpostchain.h"
#include "engine/gr/grtexcube.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"  // MapGetVisGrid
#include "engine/map/props/props_int.h"

namespace {

// Partition cells are 16 tiles; the visibility level of such a cell.
constexpr uint32_t PROPS_CELL_TILES = 16;
// Goes with PROPS_CELL_TILES: a cell of visibility level n is 2 << n tiles wide, so level 3 gives
// 16 tiles. Change one alone and the grid bits no longer match the partition's cells.
constexpr uint32_t PROPS_VIS_LEVEL = 3;
// Cells a row of the finest visibility level holds.
constexpr uint32_t PROPS_VIS_CX = 400;
constexpr float PROPS_CELL_SIZE = PROPS_CELL_TILES * PARTITION_TILE_SIZE;
// The graphics models of a draw are the model's own handles (no reference);
// the caller's lists hold a reference for each entry.
// Models taller than this may hide the camera's target.
constexpr float PROPS_FADE_MIN_HEIGHT = 36.0f;
constexpr float PROPS_FADE_FLOOR = 0.2f;
constexpr float PROPS_FADE_HOLD = 1.5f;
constexpr float PROPS_FADE_RETURN_HOLD = 0.5f;
// Model data flags.
constexpr uint32_t PROP_DATA_FETCHED = 1;
constexpr uint32_t PROP_DATA_NO_FADE = 2;

// Animation rates handed out along the main list, starting at frame % 7. Neighbours in the list
// differ within a frame, and a prop that keeps its place meets all seven in seven frames, 1.03 on
// average.
const float s_rates[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};

// A bit of a visibility grid of cells x cells bits (rows of wordsPerRow words).
bool GridBit(const uint32_t* grid, uint32_t wordsPerRow, int32_t cells, int32_t column, int32_t row) {
    if (!grid)
        return false;
    // A cell off the left or top edge takes the bit of the edge cell, while one off the right or
    // bottom edge counts as unseen.
    if (column < 0)
        column = 0;
    if (row < 0)
        row = 0;
    if (column >= cells || row >= cells)
        return false;
    // Column 40 of row 2, with 2 words per row, is bit 8 of word 5.
    return grid[(uint32_t)row * wordsPerRow + (uint32_t)column / 32] >> ((uint32_t)column % 32) & 1;
}

float PlacementRadius(const Prop* prop) {
    float radius = prop->radius;
    if (radius == 0)
        radius = prop->modelData->radius * prop->scale;
    if (radius == 0)
        radius = 200.0f;
    return radius;
}

void EnsureNode(Prop* prop) {
    if (!prop->node) {
        prop->node.reset(new PropNode());
        prop->node->prop = prop;
    }
}

// Makes the model the first time a draw pass needs it. If that fails, prop->model stays null and
// the next draw tries again.
void CreateModel(Props* props, Prop* prop) {
    ASSERT_TEXT(prop->modelData, "prop->modelData");
    HGrTexture slots[6] = {};
    if (prop->textureName)
        slots[3] = GrTextureCreateFromFile(prop->textureName.get(), 0);
    if (prop->flags & PROP_FLAG_CUBE_MAP) {
        // The model takes the cube of the map's sample nearest to the prop
        // in its cube slot (the slots hold any texture handle).
        MapData* map = MapGetData();
        // Duplicated because the loop after ModelCreate closes all the slots; the map's own handle
        // must survive it.
        if (HGrTextureCube cube = map && map->cubeMap ? CubeMapGetNearest(map->cubeMap, prop->position) : nullptr)
            slots[4] = reinterpret_cast<HGrTexture>(HandleDuplicate(cube));
    }
    if (prop->flags & PROP_FLAG_POST_TARGET) {
        if (HGrTexture target = PostProcGetRenderTarget(3))
            slots[5] = HandleDuplicate(target);
    }
    const float position[3] = {prop->position.x, prop->position.y, prop->position.z};
    prop->model = ModelCreate(prop->modelData->fileName.c_str(), position, (prop->flags & PROP_FLAG_MODEL_40) << 3,
                              slots);
    for (HGrTexture& slot : slots)
        HandleCloseSafe(slot);
    if (!prop->model)
        return;
    ModelPlaySequence(prop->model, prop->sequence, prop->sequenceFlags);
    if (prop->callbackIndex)
        PropsApplyCallback(props, prop);
    else
        PropsApplyColor(props, prop);
    if (prop->flags & (PROP_FLAG_ALWAYS | PROP_FLAG_NO_DISTANCE))
        ModelSetImpostorDistance(prop->model, HUGE_VALF);
    PropsApplyVisMode(props, prop, 6);

    PropModelData* data = prop->modelData;
    // The model data is shared by the props of one file, so it is measured once. That happens
    // before ModelSetScale, which keeps the radius unscaled; the insert below and PropsPlaceAll
    // multiply it by the prop's own scale.
    if (!(data->flags & PROP_DATA_FETCHED)) {
        data->flags |= PROP_DATA_FETCHED;
        float top = 0, bottom = 0;
        ModelGetBoundingCylinder(prop->model, 0, &data->radius, &top, &bottom);
        data->height = top;
        data->base = bottom;
        if (ModelGetFlags(prop->model) & 0x40)
            data->flags |= PROP_DATA_NO_FADE;
    }
    ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    // Now that the radius is measured, the prop is inserted with it in place of the estimate. An
    // always prop that had no model at placing time enters the partition here.
    if (props->partition.m_created) {
        EnsureNode(prop);
        PartitionInsertCircle(&props->partition, prop->node.get(), prop->position.x, prop->position.y,
                              data->radius * prop->scale);
    }
    ModelSetRenderFlags(prop->model, 3);
}

// Refills props->grModels from empty, so a prop's index and count are good for the latest main
// pass; a prop not drawn in it holds a stale range.
void DrawMain(Props* props, float elapsed, uint32_t frame, TArray<HGrModel>* models, TArray<HGrModel>* reflection) {
    ++props->drawCounter;
    props->grModels.SetCount(0, 0);
    uint32_t k = frame % 7;
    for (Prop* prop : props->mainList) {
        if (!prop->model)
            CreateModel(props, prop);
        if (!prop->model)
            continue;
        // Marks where the prop's slice begins before ModelDraw appends to it. The slice must be
        // complete before PropsUpdateOpacity, which tests those models against the view ray. Props
        // giving 2, 0 and 3 models get indices 0, 2 and 2.
        prop->grIndex = props->grModels.Count();
        // Zero if the prop was already drawn this frame, so that its animation does not advance
        // twice.
        const float time = prop->lastFrame == frame ? 0.0f : elapsed * s_rates[k];
        ModelDraw(prop->model, time, &props->grModels, 0);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frame;
        prop->drawPass = props->drawCounter;
        PropsUpdateOpacity(props, elapsed, prop);
        for (uint32_t i = 0; i < prop->grCount; ++i) {
            HGrModel model = props->grModels[prop->grIndex + i];
            models->Add(HandleDuplicate(model));
            if (reflection && (prop->flags & PROP_FLAG_POST_TARGET))
                reflection->Add(HandleDuplicate(model));
        }
        k = (k + 1) % 7;
    }
}

// Collects into its own scratch list and leaves props->grModels alone, which still serves the
// slices of the main pass. Opacity is not touched here, so drawing both passes does not fade a
// prop twice as fast.
void DrawSecond(Props* props, float elapsed, uint32_t frame, TArray<HGrModel>* models) {
    for (Prop* prop : props->secondList) {
        if (!prop->model)
            CreateModel(props, prop);
        if (!prop->model)
            continue;
        // The model's own handles; the caller's list holds references.
        static TArray<HGrModel> s_drawn;
        s_drawn.SetCount(0, 0);
        ModelDraw(prop->model, prop->lastFrame == frame ? 0.0f : elapsed, &s_drawn, 2);
        for (uint32_t i = 0; i < s_drawn.Count(); ++i)
            models->Add(HandleDuplicate(s_drawn[i]));
        prop->lastFrame = frame;
    }
}

}  // namespace

uint32_t PropsCellRadius(float viewDistance, float farDistance) {
    const float distance = viewDistance < farDistance ? viewDistance : farDistance;
    // Rounds up to cover the whole distance: 21504 / 1536 gives 14, and 3000 / 1536 = 1.95 gives
    // 2.
    return MathCeilToUnsigned(distance * (1.0f / PROPS_CELL_SIZE));
}

void PropsPlaceAll(Props* props, const MathRect& world) {
    if (props->partition.m_created)
        PartitionDestroy(&props->partition);
    PartitionInit(&props->partition);
    // PropsUpdate casts a tag's item straight to PropNode, which relies on the partition's record
    // sitting at the node's start.
    PartitionSetItemOffset(&props->partition, 0);
    PartitionCreate(&props->partition, world, PROPS_CELL_TILES);
    props->alwaysList.clear();
    for (auto& owned : props->propArray) {
        Prop* prop = owned.get();
        if (!prop)
            continue;
        if (prop->flags & PROP_FLAG_ALWAYS) {
            props->alwaysList.push_back(prop);
            if (!prop->model)
                continue;  // placed when its model comes
        }
        EnsureNode(prop);
        const float radius = prop->model ? prop->modelData->radius * prop->scale : PlacementRadius(prop);
        PartitionInsertCircle(&props->partition, prop->node.get(), prop->position.x, prop->position.y, radius);
    }
    props->placed = true;
}

void PropsQueryRect(IPartition* partition, const MathVec3& eye, uint32_t cellRadius, const uint32_t* grid0,
                    const uint32_t* grid1, std::vector<PropsQueryCell>* out) {
    PropsQueryRectAtLevel(partition, eye, cellRadius, PROPS_VIS_LEVEL, grid0, grid1, out);
}

// Finds the cells around the eye that at least one grid shows. Partition cells must be 2 << level
// tiles wide, as partition and grid are matched cell for cell. A radius of 0, or two null grids,
// gives an empty list.
void PropsQueryRectAtLevel(IPartition* partition, const MathVec3& eye, uint32_t cellRadius, uint32_t level,
                           const uint32_t* grid0, const uint32_t* grid1, std::vector<PropsQueryCell>* out) {
    ASSERT_TEXT(partition->m_created, "this->IsCreated()");
    ASSERT(level <= PROPS_VIS_LEVEL);
    out->clear();
    const MathRect& w = partition->m_world;
    float x = eye.x, y = eye.y;
    // An eye outside the world counts as standing at its edge. One unit is taken off so that x at
    // the right edge falls in the last column, not past it.
    x = x < w.x0 ? w.x0 : x > w.x1 - 1 ? w.x1 - 1 : x;
    y = y < w.y0 ? w.y0 : y > w.y1 - 1 ? w.y1 - 1 : y;
    const int32_t tileX = (int32_t)std::floor((x - w.x0) / PARTITION_TILE_SIZE);
    // Rows count down from the top, world y1. In a world from -6144 to 6144 the eye (1776, -1776)
    // is in tile (82, 82), since 7920 / 96 = 82.5, and at level 3 in cell (5, 5).
    const int32_t tileY = (int32_t)std::floor((w.y1 - y) / PARTITION_TILE_SIZE);
    const int32_t cellShift = (int32_t)level + 1;
    const int32_t cx = tileX >> cellShift, cy = tileY >> cellShift;
    const int32_t r = (int32_t)cellRadius;
    PartitionCellRect rect;
    rect.x0 = (uint32_t)(cx - r > 0 ? cx - r : 0);
    rect.y0 = (uint32_t)(cy - r > 0 ? cy - r : 0);
    const int32_t x1 = cx + r, y1 = cy + r;
    rect.x1 = x1 < 0 ? 0 : (uint32_t)x1 > partition->m_dims[0] ? partition->m_dims[0] : (uint32_t)x1;
    rect.y1 = y1 < 0 ? 0 : (uint32_t)y1 > partition->m_dims[1] ? partition->m_dims[1] : (uint32_t)y1;
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    const uint32_t count = PartitionQueryRect(partition, rect);
    // A chunk is 32 tiles, so 1 << s cells of this level fit along its side: 2 at level 3, 4 at
    // level 2.
    const int32_t s = 4 - (int32_t)level;
    const int32_t bx = tileX / 32, by = tileY / 32;
    const int32_t gridCells = (int32_t)(PROPS_VIS_CX >> level);
    const uint32_t wordsPerRow = ((uint32_t)gridCells + 31) >> 5;
    for (uint32_t i = 0; i < count; ++i) {
        IPartition::Cell* cell = partition->m_results[i];
        const int32_t index = (int32_t)(cell - partition->m_cells.Ptr());
        const int32_t px = index % (int32_t)partition->m_dims[0];
        const int32_t py = index / (int32_t)partition->m_dims[0];
        // The grids are a window around the eye, whose chunk is number 12 in both directions. A
        // cell's column is its place within its chunk plus the chunk's place in the window: at
        // level 3, with the eye in chunk 2, px 7 gives 1 + (3 - 2 + 12) * 2 = 27.
        const int32_t column = (px & ((1 << s) - 1)) + ((px >> s) - bx + 12) * (1 << s);
        const int32_t row = (py & ((1 << s) - 1)) + ((py >> s) - by + 12) * (1 << s);
        const uint32_t tag = (GridBit(grid0, wordsPerRow, gridCells, column, row) ? 1u : 0u) |
                             (GridBit(grid1, wordsPerRow, gridCells, column, row) ? 2u : 0u);
        if (tag)
            out->push_back({cell, tag});
    }
}

// Must run before PropsRender: it fills the two lists the passes draw and the eye values
// PropsBlocksView reads. It places the props itself if PropsPlaceAll has not run.
void PropsUpdate(Props* props, const MathVec3& eye, const MathVec3& focus, float farDistance) {
    ASSERT_TEXT(props, "props");
    if (!props->placed) {
        MathRect world{0, 0, 0, 0};
        if (MapData* map = MapGetData())
            world = MathRect{map->params.x0, map->params.y0, map->params.x1, map->params.y1};
        if (!(world.x1 > world.x0 && world.y1 > world.y0)) {
            // No map around (a bare prop set): a world over the props.
            world = MathRect{-PROPS_CELL_SIZE, -PROPS_CELL_SIZE, PROPS_CELL_SIZE, PROPS_CELL_SIZE};
            for (const auto& prop : props->propArray) {
                if (!prop)
                    continue;
                world.x0 = std::fmin(world.x0, prop->position.x - PROPS_CELL_SIZE);
                world.y0 = std::fmin(world.y0, prop->position.y - PROPS_CELL_SIZE);
                world.x1 = std::fmax(world.x1, prop->position.x + PROPS_CELL_SIZE);
                world.y1 = std::fmax(world.y1, prop->position.y + PROPS_CELL_SIZE);
            }
        }
        PropsPlaceAll(props, world);
    }
    props->eye = eye;
    props->eyeVector = MathVec3{focus.x - eye.x, focus.y - eye.y, focus.z - eye.z};
    const MathVec3& v = props->eyeVector;
    props->eyeLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Infinite when eye and focus coincide; PropsBlocksView tests eyeLength before it uses
    // eyeUnit.
    const float inv = 1.0f / props->eyeLength;
    props->eyeUnit = MathVec3{v.x * inv, v.y * inv, v.z * inv};
    props->cellRadius = PropsCellRadius(props->viewDistance, farDistance);

    props->mainList.clear();
    props->secondList.clear();
    const uint32_t* grid0 = MapGetVisGrid(0, PROPS_VIS_LEVEL, nullptr);
    const uint32_t* grid1 = MapGetVisGrid(1, PROPS_VIS_LEVEL, nullptr);
    static std::vector<PropsQueryCell> s_cells;
    PropsQueryRect(&props->partition, eye, props->cellRadius, grid0, grid1, &s_cells);
    // A new stamp makes all props unlisted without a loop to reset them. A prop spread over
    // several cells is taken from the first and skipped in the rest. The lists need separate
    // stamps, as a prop may be seen through one grid only.
    const int32_t stamp = ++props->queryStamp;
    for (const PropsQueryCell& entry : s_cells) {
        for (IPartition::Tag* tag = entry.cell->tags.Head(); tag; tag = entry.cell->tags.Next(tag)) {
            Prop* prop = static_cast<PropNode*>(tag->item)->prop;
            if ((entry.tag & 1) && prop->mainStamp != stamp) {
                prop->mainStamp = stamp;
                props->mainList.push_back(prop);
            }
            if ((entry.tag & 2) && prop->secondStamp != stamp) {
                prop->secondStamp = stamp;
                props->secondList.push_back(prop);
            }
        }
    }
    props->mainList.insert(props->mainList.end(), props->alwaysList.begin(), props->alwaysList.end());
    props->secondList.insert(props->secondList.end(), props->alwaysList.begin(), props->alwaysList.end());
}

void PropsRender(Props* props, uint32_t pass, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                 TArray<HGrModel>* reflection) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(models, "models");
    HGrTexture target = PostProcGetRenderTarget(3);
    // Models hold the post target in slot 5 from creation, so when the handle changes, those
    // already made are switched over; later ones get the current target in CreateModel.
    if (target != props->reflectionTarget) {
        props->reflectionTarget = target;
        for (auto& prop : props->propArray)
            if (prop && prop->model && (prop->flags & PROP_FLAG_POST_TARGET))
                ModelSetTextureOverride(prop->model, 5, target);
    }
    if (pass == 0)
        DrawMain(props, elapsed, frame, models, reflection);
    else
        DrawSecond(props, elapsed, frame, models);
}

bool PropsFadeStep(float* opacity, float* hold, bool blocking, float t) {
    float o = *opacity, h = *hold;
    const float before = o;
    if (blocking) {
        if (h == 0) {
            o -= 2 * t;
            if (o <= PROPS_FADE_FLOOR)
                o = PROPS_FADE_FLOOR;
        } else {
            // Time left over is not carried into the fade: hold 0.25 with t 0.5 stops at exactly
            // 0, which the test above needs, and the next step fades, from 1 to 0.5 for t 0.25.
            h -= t;
            if (h < 0)
                h = 0;
        }
    } else if (h < PROPS_FADE_RETURN_HOLD) {
        h += t;
        if (h > PROPS_FADE_RETURN_HOLD)
            h = PROPS_FADE_RETURN_HOLD;
    } else {
        o += 4 * t;
        if (o >= 1.0f) {
            o = 1.0f;
            // The full hold comes back only at full opacity. A prop that blocks again while still
            // returning has 0.5 seconds before it fades once more.
            h = PROPS_FADE_HOLD;
        }
    }
    *opacity = o;
    *hold = h;
    return o != before;
}

// Goes from cheap tests to costly ones: flags and height, then the prop's circle seen from above,
// then rays against its drawn models. Needs the eye values from PropsUpdate and the prop's slice
// from the running DrawMain.
bool PropsBlocksView(const Props* props, const Prop* prop) {
    const PropModelData* data = prop->modelData;
    if (props->fadeDisabled || !data || (data->flags & PROP_DATA_NO_FADE) || !(data->height > PROPS_FADE_MIN_HEIGHT))
        return false;
    // An eye on its focus (or a broken camera) has no direction: nothing
    // can stand between them.
    if (!(props->eyeLength > 0) || !std::isfinite(props->eyeLength))
        return false;
    const MathVec3& u = props->eyeUnit;
    const float lengthSq = u.x * u.x + u.y * u.y + u.z * u.z;
    // Written negated so that NaN components end up here too.
    if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
        LogMsgA(LOG_DIAGNOSTIC, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", (double)u.x, (double)u.y,
                (double)u.z, (double)props->eye.x, (double)props->eye.y, (double)props->eye.z,
                (double)props->eyeLength);
        ASSERT_TEXT(false, "Props::UpdateOpacity");
        return false;
    }
    const MathCircle circle{prop->position.x, prop->position.y, data->radius};
    float t1, t2;
    if (!MathIntersectSegmentCircle(circle, MathVec2{props->eye.x, props->eye.y},
                                    MathVec2{props->eyeVector.x, props->eyeVector.y}, &t1, &t2))
        return false;
    for (uint32_t i = 0; i < prop->grCount; ++i) {
        float dist = props->eyeLength;
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], props->eye, u, 0, &dist, 0))
            return true;
    }
    return false;
}

void PropsUpdateOpacity(Props* props, float elapsed, Prop* prop) {
    if (props->fadeDisabled)
        return;  // every prop keeps its opacity while fading is off
    const bool blocking = PropsBlocksView(props, prop);
    // PropsFadeStep stands first so that the fade state advances even without a model. The model
    // is told only of changes, as a byte: 0.2 becomes 51.
    if (PropsFadeStep(&prop->opacity, &prop->fadeHold, blocking, elapsed) && prop->model)
        ModelSetFadeLevel(prop->model, (uint8_t)MathRoundToUnsigned(prop->opacity * 255.0f));
}
