// The level windows around the camera, the visible lists and the drawing of
// the ground cover: each level keeps a square window of cells that scrolls
// with the camera; the visible props and clusters are collected when the
// camera or its target change and drawn every frame with distance fading
// and the see-through fade of large props.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapstandin.h"  // MapGetVisGrid
#include "engine/map/zones/zones_int.h"

namespace {

constexpr float ZONE_TWO_PI_F = 6.2831854820251465f;
// Lowest opacity of a prop that hides the target. It never fades out wholly for that reason, only
// for distance.
constexpr float ZONE_SEE_THROUGH_FLOOR = 0.2f;
// A model must have an extent strictly above this before it can turn see-through, so smaller props
// never pay for the ray test.
constexpr float ZONE_SEE_THROUGH_EXTENT = 36.0f;
// Side in cells of the finest visibility level. Each further level halves it (400, 200, 100, 50,
// 25), so every level spans 25 chunks.
constexpr uint32_t ZONE_VIS_CX = 400;
constexpr uint32_t ZONE_VIS_MIP_LEVELS = 5;
// A move of this many cells or more on either axis recentres every level without first comparing
// the shifted cells.
constexpr int32_t ZONE_JUMP_CELLS = 33;

// Speed factors that ZonePropStep deals out in turn, so neighbouring props in the list don't
// animate in exact step.
const float s_jitter[4] = {1.0f, 1.01f, 0.99f, 1.005f};

bool RectEmpty(const int32_t r[4]) {
    return r[0] >= r[2] || r[1] >= r[3];
}

// Calls fn for each rectangle of a that lies outside b (at most four).
template <class Fn>
void ForEachOutside(const int32_t a[4], const int32_t b[4], Fn fn) {
    // An empty rectangle has no cells to report, whatever its coordinates are.
    if (RectEmpty(a))
        return;
    // With no overlap the strip arithmetic below would give wrong bounds, so the whole of a is
    // passed once.
    if (RectEmpty(b) || b[0] >= a[2] || b[2] <= a[0] || b[1] >= a[3] || b[3] <= a[1]) {
        fn(a);
        return;
    }
    // The strips below and above b take the full width of a, and the side strips only the rows
    // between top and bottom, so no cell is passed twice. With a = {0,0,10,10} and b = {3,2,12,10}
    // the calls are {0,0,10,2} and {0,2,3,10}.
    const int32_t top = std::max(a[1], b[1]), bottom = std::min(a[3], b[3]);
    if (a[1] < top) {
        const int32_t r[4] = {a[0], a[1], a[2], top};
        fn(r);
    }
    if (bottom < a[3]) {
        const int32_t r[4] = {a[0], bottom, a[2], a[3]};
        fn(r);
    }
    if (a[0] < b[0]) {
        const int32_t r[4] = {a[0], top, std::min(b[0], a[2]), bottom};
        fn(r);
    }
    if (b[2] < a[2]) {
        const int32_t r[4] = {std::max(b[2], a[0]), top, a[2], bottom};
        fn(r);
    }
}

// Rounds down for negative coordinates too: -1 gives cell -1, where a plain cast would give 0 and
// make cell 0 twice as wide.
int32_t FloorDiv96(float v) {
    return (int32_t)std::floor(v / 96.0f);
}

// The bit of pyramid level `visLevel` of a view at the cell that lies c
// columns right of the level's x bound and r rows below its high-y bound.
bool VisBit(const uint32_t* grid, const uint32_t* end, uint32_t visLevel, int32_t c, int32_t r, int32_t tx,
            int32_t ty) {
    // Without a grid nothing counts as visible.
    if (!grid)
        return false;
    const int32_t shift = 5 - (int32_t)visLevel - 1;  // cells per chunk: 2^(5 - L), L = visLevel + 1
    const int32_t per = 1 << shift;
    // The grid is centred on the camera's chunk (tx, ty), which takes chunk 12 of 0 to 24. At
    // visLevel 1 a chunk has 8 cells, so c = 37 with tx = 2 is cell 5 of chunk 4 and lands in
    // column (4 - 2 + 12) * 8 + 5 = 117.
    const int32_t column = (c & (per - 1)) + ((c >> shift) - tx + 12) * per;
    const int32_t row = (r & (per - 1)) + ((r >> shift) - ty + 12) * per;
    const int32_t cells = (int32_t)(ZONE_VIS_CX >> visLevel);
    // Cells more than 12 chunks from the camera's chunk fall outside the grid and count as unseen.
    if (column < 0 || row < 0 || column >= cells || row >= cells)
        return false;
    // Rows are padded to whole 32-bit words: 200 cells take 7 words. Column 117 is then bit 21 of
    // word 3 in its row.
    const uint32_t words = ((uint32_t)cells + 31) >> 5;
    const uint32_t* word = grid + (uint32_t)row * words + (uint32_t)column / 32;
    if (end && word >= end)
        return false;
    return *word >> ((uint32_t)column % 32) & 1;
}

// The chunk is 32 cells of 96 units, or 3072 units, with rows counted downwards from the high-y
// edge to match the row passed to VisBit. Clamping gives a camera outside the map the chunk at the
// nearest edge.
void CameraChunk(const Zones* zones, int32_t* tx, int32_t* ty) {
    float x = zones->camera.x, y = zones->camera.y;
    x = std::clamp(x, zones->rect[0], zones->rect[2]);
    y = std::clamp(y, zones->rect[1], zones->rect[3]);
    *tx = FloorDiv96(x - zones->rect[0]) >> 5;
    *ty = FloorDiv96(zones->rect[3] - y) >> 5;
}

// The lists keep raw pointers into the cells' prop arrays, so they must be collected again once
// cells are freed or replaced. A prop can enter both lists, as the normal and reflected grids are
// tested separately.
void CollectVisible(Zones* zones, uint32_t level, int32_t tx, int32_t ty) {
    // VisBit would get a negative shift at visLevel 5, and level 0 would wrap to a huge value
    // here. Level 0 is drawn through its clusters instead.
    ASSERT_TEXT(level - 1 < ZONE_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
    const uint32_t* refEnd = nullptr;
    const uint32_t* nrmEnd = nullptr;
    const uint32_t* normal = MapGetVisGrid(0, level - 1, &nrmEnd);
    const uint32_t* reflect = MapGetVisGrid(1, level - 1, &refEnd);
    const ZoneLevel& grid = zones->levels[level];
    for (int32_t y = grid.active[1]; y < grid.active[3]; ++y) {
        for (int32_t x = grid.active[0]; x < grid.active[2]; ++x) {
            uint32_t count, mask;
            const ZoneProp* first;
            ZoneLevelGetProps(zones, level, x, y, &count, &first, &mask);
            if (!count)
                continue;
            const int32_t c = x - grid.bounds[0];
            const int32_t r = grid.bounds[3] - 1 - y;
            // One bit decides for the whole cell, so all props of a cell are listed or left out
            // together.
            const bool seen = VisBit(normal, nrmEnd, level - 1, c, r, tx, ty);
            const bool reflected = VisBit(reflect, refEnd, level - 1, c, r, tx, ty);
            ZoneProp* props = const_cast<ZoneProp*>(first);
            for (uint32_t i = 0; i < count; ++i) {
                if (seen)
                    zones->visibleProps[0].push_back(&props[i]);
                if (reflected)
                    zones->visibleProps[1].push_back(&props[i]);
            }
        }
    }
}

void CollectClusters(Zones* zones, int32_t tx, int32_t ty) {
    if (zones->clusters.empty())
        return;
    const uint32_t* refEnd = nullptr;
    const uint32_t* nrmEnd = nullptr;
    const uint32_t* normal = MapGetVisGrid(0, 1, &nrmEnd);
    const uint32_t* reflect = MapGetVisGrid(1, 1, &refEnd);
    const ZoneLevel& grid = zones->levels[0];
    const ZoneLevel& grid2 = zones->levels[2];
    // Rounding down to a multiple of 4 starts at a group's corner for negative cells as well: -5
    // becomes -8.
    for (int32_t y = grid.active[1] & ~3; y < grid.active[3]; y += 4) {
        for (int32_t x = grid.active[0] & ~3; x < grid.active[2]; x += 4) {
            ZoneCluster* cluster = ZoneGridClusterAt(zones, x, y);
            if (!cluster || !cluster->model)
                continue;
            // A group is one level-2 cell.
            const int32_t c = (x >> 2) - grid2.bounds[0];
            const int32_t r = grid2.bounds[3] - 1 - (y >> 2);
            if (VisBit(normal, nrmEnd, 1, c, r, tx, ty))
                zones->visibleClusters[0].push_back(cluster);
            if (VisBit(reflect, refEnd, 1, c, r, tx, ty))
                zones->visibleClusters[1].push_back(cluster);
        }
    }
}

// Tells whether a large prop stands between camera and target. The cheap tests come first: a flat
// segment against the model's circle, then a ray against each drawn model, limited to the target's
// distance so that hits behind the target don't count.
bool HidesTarget(const Zones* zones, const ZoneProp* prop, const HGrModel* models, uint32_t count) {
    if (!count || zones->paused || !prop->layer)
        return false;
    const ZoneModelInfo* info = prop->layer->models[prop->file];
    if (!info || info->noFade || !(info->extent > ZONE_SEE_THROUGH_EXTENT))
        return false;
    // When camera and target coincide viewDir is zero, so there is no ray to test.
    if (!(zones->targetDistance > 0) || !std::isfinite(zones->targetDistance))
        return false;
    const MathCircle circle{prop->position.x, prop->position.y, info->extent};
    float t1, t2;
    const MathVec2 start{zones->camera.x, zones->camera.y};
    const MathVec2 span{zones->target.x - zones->camera.x, zones->target.y - zones->camera.y};
    if (!MathIntersectSegmentCircle(circle, start, span, &t1, &t2))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        float dist = zones->targetDistance;
        if (GrModelIntersectRay(models[i], zones->camera, zones->viewDir, 0, &dist, 0))
            return true;
    }
    return false;
}

// Sets the opacity for the main view. Beyond the fade start distance alone decides it; nearer,
// level 1 props stay opaque and others follow the see-through timer. The models must come from
// this frame's ModelDraw, because the ray test runs against them.
void ZonePropUpdate(Zones* zones, ZoneProp* prop, float elapsed, const HGrModel* models, uint32_t count) {
    const float before = prop->opacity;
    const float dx = prop->position.x - zones->camera.x, dy = prop->position.y - zones->camera.y;
    float d = dx * dx + dy * dy;
    const float fadeStart = ZonePropFadeStart(prop);
    const float radius = ZoneLevelDrawRadius(zones, prop->level);
    MathFastSqrt(&d);
    if (d > fadeStart) {
        prop->opacity = ZonePropDistanceOpacity(d, fadeStart, radius);
    } else if (prop->level == 1) {
        prop->opacity = 1.0f;
    } else {
        ZonePropFadeStep(&prop->opacity, &prop->timer, HidesTarget(zones, prop, models, count), elapsed);
    }
    ASSERT_TEXT(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERT_TEXT(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told only when the value changed; 0 to 1 maps onto 0 to 255.
    if (prop->opacity != before && prop->model)
        ModelSetFadeLevel(prop->model, (uint8_t)MathRoundToUnsigned(prop->opacity * 255.0f));
}

}  // namespace

// Parks the camera one map width left of the map and one map height above it, so the first real
// position counts as a move, and on a large map as a jump that fills every level.
void ZoneGridInitCamera(Zones* zones) {
    zones->camera = MathVec3{zones->rect[0] - (zones->rect[2] - zones->rect[0]),
                             zones->rect[3] + (zones->rect[3] - zones->rect[1]), 0};
    zones->target = MathVec3{0, 0, 0};
    zones->propsInvalid = true;
}

// The window covers n cells to the low side of the camera's cell but only n - 1 whole cells beyond
// it on the high side. Using n - 1 keeps the draw circle inside the window wherever the camera
// stands in its cell.
float ZoneLevelDrawRadius(const Zones* zones, uint32_t level) {
    return ZoneLevelCellSize(level) * (float)(ZoneLevelHalfWidth(level, zones->quality) - 1);
}

// The larger of the layer's and the file's distance wins; a file distance that isn't finite is
// ignored. Without a layer the fade starts at the camera.
float ZonePropFadeStart(const ZoneProp* prop) {
    if (!prop->layer)
        return 0;
    float start = prop->layer->distance;
    const float file = prop->layer->fileDistance ? prop->layer->fileDistance[prop->file] : 0.0f;
    if (std::isfinite(file) && file > start)
        start = file;
    return start;
}

// Testing the radius first keeps the division sound: a d that passes both tests proves radius >
// fadeStart, even if a file's fade start lies beyond the radius. For 7046 between 6796 and 7296
// the result is 250 / 500 = 0.5.
float ZonePropDistanceOpacity(float d, float fadeStart, float radius) {
    if (d >= radius)
        return 0.0f;
    if (d <= fadeStart)
        return 1.0f;
    return std::clamp((radius - d) / (radius - fadeStart), 0.0f, 1.0f);
}

// Sets the opacity from distance at once, without the see-through timer. The squared comparison
// spares props out of range the root.
void ZonePropFade(const Zones* zones, ZoneProp* prop) {
    const float dx = prop->position.x - zones->camera.x, dy = prop->position.y - zones->camera.y;
    const float d2 = dx * dx + dy * dy;
    const float radius = ZoneLevelDrawRadius(zones, prop->level);
    if (d2 >= radius * radius) {
        prop->opacity = 0.0f;
    } else {
        float d = d2;
        MathFastSqrt(&d);
        const float fadeStart = ZonePropFadeStart(prop);
        prop->opacity = d > fadeStart ? ZonePropDistanceOpacity(d, fadeStart, radius) : 1.0f;
    }
    if (prop->model && prop->opacity != 1.0f)
        ModelSetFadeLevel(prop->model, (uint8_t)MathRoundToUnsigned(prop->opacity * 255.0f));
}

// Returns the animation time for this draw, or 0 if the prop was already advanced this frame by
// the other view. The counter starts at the frame number and moves only for props that advance: in
// frame 10 the first gets index 11 % 4 = 3, a factor of 1.005.
float ZonePropStep(const ZoneProp* prop, uint32_t frame, float elapsed, uint32_t* k) {
    if (prop->lastFrame == frame)
        return 0.0f;
    ++*k;
    return elapsed * s_jitter[*k % 4];
}

void ZonePropFadeStep(float* opacity, float* timer, bool hiding, float e) {
    float o = *opacity, t = *timer;
    if (hiding) {
        if (t > 0)
            t = std::max(0.0f, t - e);
        // The exact comparison with 0 works because the step above clamps to 0.
        if (t == 0 && o > ZONE_SEE_THROUGH_FLOOR)
            o = std::max(ZONE_SEE_THROUGH_FLOOR, o - 2 * e);
    } else {
        if (t < 0.5f)
            t = std::min(0.5f, t + e);
        if (t >= 0.5f && o < 1.0f) {
            o += 4 * e;
            if (o >= 1.0f) {
                o = 1.0f;
                // Only a completed return restores the full 1.5 s delay. A prop still opaque whose
                // timer fell to 0.2 climbs back just to 0.5, so it hides sooner next time.
                t = 1.5f;
            }
        }
    }
    *opacity = o;
    *timer = t;
}

// Moves a level's window to centre (cx, cy), clipped to the level's bounds. Cells that leave are
// freed, those that stay keep their storage and those that enter are populated.
void ZoneLevelScroll(Zones* zones, uint32_t level, int32_t cx, int32_t cy) {
    ZoneLevel& grid = zones->levels[level];
    const int32_t n = (int32_t)ZoneLevelHalfWidth(level, zones->quality);
    int32_t next[4] = {std::max(cx - n, grid.bounds[0]), std::max(cy - n, grid.bounds[1]),
                       std::min(cx + n, grid.bounds[2]), std::min(cy + n, grid.bounds[3])};
    // Every empty window is stored as four zeros, so the comparison below treats all empty windows
    // as equal.
    if (RectEmpty(next))
        next[0] = next[1] = next[2] = next[3] = 0;
    int32_t old[4];
    std::copy(grid.active, grid.active + 4, old);
    if (std::equal(old, old + 4, next))
        return;
    // Must run while active, ringBase and ringOrigin still describe the old window.
    ForEachOutside(old, next, [&](const int32_t* r) { ZoneLevelFreeRect(zones, level, r); });
    if (level == 0)
        ForEachOutside(old, next, [&](const int32_t* r) { ZoneGridFreeClusters(zones, r); });
    const int32_t dx = next[0] - old[0], dy = next[1] - old[1];
    // Base and origin shift by the same amount, so a cell that stays keeps its slot, origin + (x -
    // base) modulo the width.
    grid.ringBase[0] += dx;
    grid.ringBase[1] += dy;
    // The remainder of a negative number is negative, hence the correction below: width 48, origin
    // 2 and dx = -5 give -3, then 45. The 64-bit casts keep the unsigned width from turning the
    // sum unsigned.
    grid.ringOrigin[0] = (int32_t)(((int64_t)grid.ringOrigin[0] + dx) % (int64_t)grid.width);
    grid.ringOrigin[1] = (int32_t)(((int64_t)grid.ringOrigin[1] + dy) % (int64_t)grid.height);
    if (grid.ringOrigin[0] < 0)
        grid.ringOrigin[0] += (int32_t)grid.width;
    if (grid.ringOrigin[1] < 0)
        grid.ringOrigin[1] += (int32_t)grid.height;
    if (RectEmpty(next)) {
        grid.ringBase[0] = grid.ringBase[1] = 0;
        grid.ringOrigin[0] = grid.ringOrigin[1] = 0;
    }
    std::copy(next, next + 4, grid.active);
    // Populating comes after the ring and the active window have moved, so new cells are addressed
    // in the new window.
    ForEachOutside(next, old, [&](const int32_t* r) { ZoneLevelPopulateRect(zones, level, r); });
    // Groups cut by the freed edge lost their models too: every group of
    // the window without one is built again.
    if (level == 0 && !RectEmpty(next))
        ZoneGridBuildClusters(zones, next);
}

// Brings windows and lists up to date; must run before ZoneGridRender whenever propsInvalid is
// set. A new target alone leaves the windows as they are, but the lists, distance and view
// direction are computed again.
void ZoneGridUpdate(Zones* zones, const MathVec3& camera, const MathVec3& target) {
    if (camera.x == zones->camera.x && camera.y == zones->camera.y) {
        if (target.x != zones->target.x || target.y != zones->target.y || target.z != zones->target.z) {
            zones->target = target;
            zones->propsInvalid = true;
        }
    } else {
        const int32_t oldX = FloorDiv96(zones->camera.x), oldY = FloorDiv96(zones->camera.y);
        zones->camera = camera;
        zones->target = target;
        zones->propsInvalid = true;
        const int32_t vx = FloorDiv96(camera.x), vy = FloorDiv96(camera.y);
        if (vx != oldX || vy != oldY) {
            if (std::abs(vx - oldX) < ZONE_JUMP_CELLS && std::abs(vy - oldY) < ZONE_JUMP_CELLS) {
                // A level moves only when its own, coarser cell changes. Going from cell 11 to 12
                // moves level 1 (5 to 6) and level 2 (2 to 3), but not level 3 (1 to 1).
                for (uint32_t level = ZONE_LEVEL_COUNT - 1; level >= 1; --level) {
                    if ((vx >> level) != (oldX >> level) || (vy >> level) != (oldY >> level))
                        ZoneLevelScroll(zones, level, vx >> level, vy >> level);
                }
                if (oldX / 4 != vx / 4 || oldY / 4 != vy / 4)
                    ZoneLevelScroll(zones, 0, 4 * (vx / 4), 4 * (vy / 4));
            } else {
                for (uint32_t level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
                    ZoneLevelScroll(zones, level, vx >> level, vy >> level);
                // Level 0 is centred on a multiple of 4, so its window moves by whole cluster
                // groups.
                ZoneLevelScroll(zones, 0, vx & ~3, vy & ~3);
            }
        }
    }
    // The flag may also be set from outside, so lists can be rebuilt while the camera stands
    // still.
    if (!zones->propsInvalid)
        return;
    MathVec3 v{zones->target.x - zones->camera.x, zones->target.y - zones->camera.y,
               zones->target.z - zones->camera.z};
    float length = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastSqrt(&length);
    zones->targetDistance = length;
    float inv = length;
    // A zero length has no reciprocal; viewDir becomes zero then, and HidesTarget gives up on the
    // zero distance.
    if (length > 0)
        MathFastRecip(&inv);
    else
        inv = 0;
    zones->viewDir = MathVec3{v.x * inv, v.y * inv, v.z * inv};
    int32_t tx, ty;
    CameraChunk(zones, &tx, &ty);
    for (auto& list : zones->visibleProps)
        list.clear();
    for (auto& list : zones->visibleClusters)
        list.clear();
    for (uint32_t level = 1; level < ZONE_LEVEL_COUNT; ++level)
        CollectVisible(zones, level, tx, ty);
    CollectClusters(zones, tx, ty);
    zones->propsInvalid = false;
}

// Appends the models to draw for view 0, or for the reflection with any other value. Each handle
// added is a duplicate that the caller must close.
void ZoneGridRender(Zones* zones, uint32_t view, float elapsed, float wind, uint32_t frame, TArray<HGrModel>* models) {
    ASSERT_TEXT(!zones->propsInvalid, "!m_propsInvalid");
    view = view ? 1 : 0;
    uint32_t k = frame;
    for (ZoneProp* prop : zones->visibleProps[view]) {
        if (view == 0) {
            ASSERT_TEXT(prop->level > 0, "prop->mipLevel > 0");
            const float dx = prop->position.x - zones->camera.x, dy = prop->position.y - zones->camera.y;
            const float radius = ZoneLevelDrawRadius(zones, prop->level);
            // The lists hold whole cells, so single props can lie beyond the radius. They are
            // skipped before lastFrame is set, and so don't count as drawn.
            if (!(dx * dx + dy * dy < radius * radius))
                continue;
        }
        if (!prop->model)
            continue;
        const float step = ZonePropStep(prop, frame, elapsed, &k);
        // ModelDraw gives the model's own handles; the list holds references.
        static TArray<HGrModel> s_drawn;
        // The buffer is static and reused for each prop, so its contents last only until the next
        // one.
        s_drawn.SetCount(0, 0);
        ModelDraw(prop->model, step, &s_drawn, view == 0 ? 0 : 2);
        if (view == 0)
            ZonePropUpdate(zones, prop, elapsed, s_drawn.Ptr(), s_drawn.Count());
        for (uint32_t i = 0; i < s_drawn.Count(); ++i)
            models->Add(HandleDuplicate(s_drawn[i]));
        prop->lastFrame = frame;
    }
    for (ZoneCluster* cluster : zones->visibleClusters[view]) {
        const uint8_t alpha = ZoneClusterFade(zones, cluster);
        if (!alpha)
            continue;
        // ZoneClusterSetTexTransform asserts this flag, so one-layer clusters must not reach it.
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
            ZoneClusterSetTexTransform(cluster);
        models->Add(HandleDuplicate(cluster->model));
    }
    // Wrapping at a full turn keeps the phase small, so float precision doesn't decay over a long
    // session.
    zones->swayPhase = std::fmod(elapsed * wind + zones->swayPhase, ZONE_TWO_PI_F);
    // The constant is looked up by name once and kept in the zones; a null result is tried again
    // on the next call.
    if (!zones->swayConstant)
        zones->swayConstant = GrMaterialConstGet("znAfs");
    const float sway[4] = {16.0f, 0.2f, 0.0f, zones->swayPhase};
    GrDeviceSetConstant(nullptr, zones->swayConstant, sway);
}
