// Population: the props of one cell of one level, drawn from a generator
// seeded by the level, the cell and the zone for every zone layer, so that a
// cell yields the same props on every client. Coarser levels are populated
// first; finer props keep clear of them. Every step is single precision in
// a fixed order (the file is built without floating-point contraction).
#include <cmath>

#include "base/os/oserr.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/map/zones/zones_int.h"

namespace {

// Sample points of a cell as fractions of its size, in slot order.
const float s_pointX[SLOTS_PER_CHUNK] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
const float s_pointY[SLOTS_PER_CHUNK] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};

constexpr float ZONE_TWO_PI = 6.2831855f;
constexpr float ZONE_TILE = 96.0f;

// The masks wrap both coordinates into the 16 by 16 table, negative ones too: -1 & 15 is 15.
float NoiseAt(int32_t x, int32_t y) {
    return g_zoneNoise[(uint32_t)(y & 15) * 16 + (uint32_t)(x & 15)];
}

// Level in the top byte, cx in the next 32 bits, cy in the low 24. Level 2, cell (1, -1) gives
// 0x0200000001FFFFFF. The mask on cy keeps the sign bits of a negative row out of cx, so rows must
// fit in 24 bits to stay distinct.
uint64_t CellKey(uint32_t level, int32_t cx, int32_t cy) {
    return ((uint64_t)level << 56) | ((uint64_t)(uint32_t)cx << 24) | ((uint64_t)(uint32_t)cy & 0xFFFFFF);
}

// Not unique: cells (1, 0) and (0, 256) of level 1 both give 0x10100. It only picks the bucket;
// WasCollected settles the match by the full CellKey.
uint32_t CellHash(uint32_t level, int32_t cx, int32_t cy) {
    return ((level << 8) ^ (uint32_t)cx) << 8 ^ (uint32_t)cy;
}

bool WasCollected(const Zones* zones, uint32_t level, int32_t cx, int32_t cy) {
    const auto it = zones->collected.find(CellHash(level, cx, cy));
    if (it == zones->collected.end())
        return false;
    const uint64_t key = CellKey(level, cx, cy);
    for (uint64_t k : it->second)
        if (k == key)
            return true;
    return false;
}

// Whether the disc (x, y, r) meets the prop's keep-clear circle.
bool Overlaps(float x, float y, float r, const ZoneProp& prop) {
    const float reach = r + prop.layer->clearance;
    const float dx = x - prop.position.x;
    const float dy = y - prop.position.y;
    // Compares squares, so no root is needed. The comparison is strict: circles that only touch do
    // not overlap. With r 30 and clearance 100, a distance of 129 overlaps and 131 does not.
    return reach * reach > dx * dx + dy * dy;
}

int32_t Floor(float v) {
    return (int32_t)std::floor(v);
}
int32_t Ceil(float v) {
    return (int32_t)std::ceil(v);
}

// The sign is tested before the cast, since -1 as unsigned would end up at the limit instead of 0.
uint32_t ClampTo(int32_t v, uint32_t limit) {
    return v < 0 ? 0 : ((uint32_t)v > limit ? limit : (uint32_t)v);
}

}  // namespace

// Bilinear blend of the four table entries around (px * f, py * f). The table wraps every 16
// entries, so with f = 0.5 the noise repeats after 32 cells and with f = 0.125 after 128.
float ZoneNoise(int32_t px, int32_t py, float f) {
    const float fx = (float)px * f;
    const float fy = (float)py * f;
    // Rounding down, not toward zero, keeps tx and ty from 0 to 1 for negative cells: px = -1 with
    // f = 0.5 gives -0.5, index -1 and tx 0.5.
    const float flx = std::floor(fx), fly = std::floor(fy);
    const int32_t ix = (int32_t)flx, iy = (int32_t)fly;
    const float tx = fx - flx;
    const float ty = fy - fly;
    const float t00 = NoiseAt(ix, iy), t10 = NoiseAt(ix + 1, iy);
    const float t01 = NoiseAt(ix, iy + 1), t11 = NoiseAt(ix + 1, iy + 1);
    const float topStep = (t10 - t00) * tx;
    const float top = t00 + topStep;
    const float bottomStep = (t11 - t01) * tx;
    const float bottom = t01 + bottomStep;
    const float step = (bottom - top) * ty;
    return top + step;
}

// With a target set, ZonePropCreate appends placements to it and creates no models for levels 1
// and up. The target must outlive the collecting. The memory of reported cells survives a change
// of target and is dropped only when collecting ends with null.
void ZonesSetCollect(Zones* zones, TArray<ZonePlacement>* target, bool skipZeroRadius) {
    ASSERT_TEXT(zones, "zones");
    zones->collect = target;
    zones->collectSkipZero = skipZeroRadius;
    if (!target)
        zones->collected.clear();
}

// Gathers the layers of this level from the zones that touch the cell, in query order and then
// definition order. That order is a priority, since an earlier layer takes a slot before later
// ones see it. The two scratch arrays belong to the zone set, so this must not be entered again
// while it runs.
void ZonePopulateCellAt(Zones* zones, uint32_t level, int32_t cx, int32_t cy) {
    ASSERT_TEXT(!zones->m_reusableZoneArray.size(), "!m_reusableZoneArray.Count()");
    ASSERT_TEXT(!zones->m_reusableLayerArray.size(), "!m_reusableLayerArray.Count()");
    ZoneQueryCell(zones, level, cx, cy, &zones->m_reusableZoneArray);
    for (Zone* zone : zones->m_reusableZoneArray) {
        if (!zone->def)
            continue;
        const uint8_t coverage = ZoneCoverageTest(zones, zone, level, cx, cy);
        if (coverage == ZONE_COVER_OUTSIDE)
            continue;
        for (const ZoneLayer& layer : zone->def->layers)
            if (layer.level == level)
                zones->m_reusableLayerArray.push_back({zone, &layer, coverage});
    }
    if (!zones->m_reusableLayerArray.empty()) {
        const float s = ZoneLevelCellSize(level);
        const float x0 = (float)cx * s, y0 = (float)cy * s;
        const float rect[4] = {x0, y0, x0 + s, y0 + s};
        ZonePopulateCell(zones, level, zones->m_reusableLayerArray, cx, cy, rect);
    }
    // Both arrays must be empty on the next call, which asserts it; clearing keeps their memory
    // for reuse.
    zones->m_reusableZoneArray.clear();
    zones->m_reusableLayerArray.clear();
}

// Each slot goes to the first layer whose candidate passes every test. Coarser levels must already
// be stored, because candidates are checked against their props. A rejected candidate has used up
// a varying number of random draws, so the order of tests and draws is part of the result: moving
// one changes the props that follow. Returns the number of props made.
uint32_t ZonePopulateCell(Zones* zones, uint32_t level, const std::vector<ZoneLayerRef>& refs, int32_t cx,
                          int32_t cy, const float cellRect[4]) {
    ASSERT_TEXT(zones, "zones");
    ASSERT(level < ZONE_LEVEL_COUNT);
    const float x0 = cellRect[0], y0 = cellRect[1];
    const float s = cellRect[2] - cellRect[0];
    bool used[SLOTS_PER_CHUNK] = {};
    ZoneProp props[SLOTS_PER_CHUNK];
    uint32_t count = 0;
    // Read before the loop, because the cell is marked as collected further down in this same
    // call.
    const bool collected = zones->collect && WasCollected(zones, level, cx, cy);
    for (const ZoneLayerRef& ref : refs) {
        const ZoneLayer& layer = *ref.layer;
        const uint32_t seed = ref.zone->seed;
        // Reseeding for each layer makes its sequence start the same whatever earlier layers drew.
        // Cell (5, 5) of level 2 with seed 7 gives 0x5502007.
        zones->random.Seed((((((uint32_t)cx << 4) ^ (uint32_t)cy) << 8 ^ level) << 12) ^ seed);
        const float r = layer.radius;
        // Room for the centre inside the slot's square once the radius is kept off both sides:
        // with s 384 and r 30, 153.6 - 60 = 93.6.
        const float range = 0.4f * s - 2.0f * r;
        const int32_t nx = (int32_t)((uint32_t)cx ^ seed), ny = (int32_t)((uint32_t)cy ^ seed);
        for (uint32_t i = 0; i < SLOTS_PER_CHUNK; ++i) {
            // A taken slot is skipped before any draw, so what earlier layers placed shifts this
            // layer's later draws.
            if (used[i])
                continue;
            float v;
            // Only pattern 0 draws a number here. Patterns 1 to 3 depend on cell and seed alone,
            // so v is the same for all slots of the cell and the cover comes in patches.
            switch (layer.pattern) {
            case 0:
                v = zones->random.Float();
                break;
            case 1:
                v = ZoneNoise(nx, ny, 0.5f) + ZoneNoise(nx, ny, 0.125f);
                break;
            case 2:
                v = 2.0f * ZoneNoise(nx, ny, 0.5f);
                break;
            case 3:
                v = 2.5f * ZoneNoise(nx, ny, 0.5f);
                break;
            case 4:
                v = 1.0f;
                break;
            default:
                ASSERT_TEXT(false, "No valid case for switch variable 'pattern'");
                v = 0;
            }
            // Values above 1 leave the slot empty instead of being clamped, so the peaks of the
            // scaled noise become gaps.
            if (layer.pattern != 4 && v > 1.0f)
                continue;
            const float w = zones->random.Float();
            if (layer.density * v < w)
                continue;
            float ox, oy;
            // Pattern 4 draws no offset and puts the centre at the far end of its square: slot 0
            // with s 384 and r 30 lies 230.4 + 93.6 + 30 = 354 from x0.
            if (layer.pattern == 4) {
                ox = oy = range;
            } else {
                ox = zones->random.Float() * range;
                oy = zones->random.Float() * range;
            }
            const float x = s_pointX[i] * s + x0 + (ox + r);
            const float y = s_pointY[i] * s + y0 + (oy + r);
            // The per-point test is needed only where the zone's edge may cross the cell.
            if (ref.coverage != ZONE_COVER_INSIDE && !ZoneInsideRadius(zones, ref.zone, x, y, r))
                continue;
            if (level < ZONE_LEVEL_COUNT - 1 && ZoneOverlapsCoarser(zones, x, y, r, level, cx, cy))
                continue;
            const float u = zones->random.Float();
            ASSERT(layer.fileCount > 0);
            // The probabilities act as rising thresholds: with {0.25, 1}, a draw of 0.2 takes file
            // 0 and 0.6 file 1. A draw above them all falls to the last file.
            uint32_t file = layer.fileCount - 1;
            for (uint32_t j = 0; j < layer.fileCount; ++j) {
                if (u <= layer.probability[j]) {
                    file = j;
                    break;
                }
            }
            // A zero normal means not known yet. The terrain test can pass without writing one,
            // and ZonePropOrient then queries it.
            MathVec3 normal = {0, 0, 0};
            const uint32_t test =
                ZoneTerrainTest(zones, x, y, r, ref.zone->altitude, layer.flags[file], &normal);
            if (test == ZONE_TERRAIN_REFUSED)
                continue;
            // Zero marks a distance not worked out yet. The smaller of the model's and the layer's
            // distance is kept on the layer for later props.
            if (layer.fileDistance[file] == 0) {
                if (level >= 1) {
                    if (!layer.models[file])
                        layer.models[file] = ZoneModelGet(zones, layer.files[file]);
                    const float draw = layer.models[file]->drawDistance;
                    layer.fileDistance[file] = draw < layer.distance ? draw : layer.distance;
                }
            }
            ZonePropCreate(zones, &props[count], collected, x, y, normal, &layer, level, ref.zone->altitude, file,
                           test == ZONE_TERRAIN_LIT);
            used[i] = true;
            ++count;
        }
    }
    // The cell is marked even if it got no props, and only once, so a later pass over it reports
    // nothing twice.
    if (zones->collect && !collected)
        zones->collected[CellHash(level, cx, cy)].push_back(CellKey(level, cx, cy));
    if (count) {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < SLOTS_PER_CHUNK; ++i)
            if (used[i])
                mask |= 1u << i;
        ZoneLevelStoreProps(zones, level, cx, cy, count, mask, props);
    }
    return count;
}

// Walks from the next coarser level to the coarsest. For cell (9, 8) of level 2, the first step
// gives q = 1 and looks at cell (4, 4) of level 3, then at slot 0 of cell (4, 3).
bool ZoneOverlapsCoarser(Zones* zones, float px, float py, float radius, uint32_t level, int32_t x, int32_t y) {
    for (uint32_t k = level + 1; k < ZONE_LEVEL_COUNT; ++k) {
        // Taken before the halving, which drops the low bits it needs.
        const uint32_t q = ((uint32_t)x & 1) | (((uint32_t)y & 1) << 1);
        x /= 2;
        y /= 2;
        uint32_t count, mask;
        const ZoneProp* first;
        ZoneLevelGetProps(zones, k, x, y, &count, &first, &mask);
        for (uint32_t i = 0; i < count; ++i)
            if (Overlaps(px, py, radius, first[i]))
                return true;
        const int32_t* bounds = zones->levels[k].bounds;
        if (q == 1 && y > bounds[1]) {
            ZoneLevelGetProps(zones, k, x, y - 1, &count, &first, &mask);
            if (count && (mask & 1) && Overlaps(px, py, radius, first[0]))
                return true;
        } else if (q == 0 && x > bounds[0]) {
            ZoneLevelGetProps(zones, k, x - 1, y, &count, &first, &mask);
            if (count && (mask & 2)) {
                const ZoneProp& prop = (mask & 1) ? first[1] : first[0];
                if (Overlaps(px, py, radius, prop))
                    return true;
            }
        }
    }
    return false;
}

// Tests bounds, tiles, heights, slope and then darkness, refusing at the first failure. Heights
// grow downwards, so a smaller value is higher ground. *normal is written only after tiles and
// heights pass.
uint32_t ZoneTerrainTest(Zones* zones, float x, float y, float r, float altitude, uint32_t flags,
                         MathVec3* normal) {
    ASSERT_TEXT(zones->terrain, "terrain");
    Terrain* terrain = zones->terrain;
    const float X0 = zones->rect[0], Y0 = zones->rect[1], X1 = zones->rect[2], Y1 = zones->rect[3];
    // Half-open: a point on the high edge is outside.
    if (!(X0 <= x && x < X1 && Y0 <= y && y < Y1))
        return ZONE_TERRAIN_REFUSED;
    const float left = std::fmax(x - r, X0);
    // One tile is added toward +x and toward low y so that the samples on the far side of the last
    // tile are included. On a 6144 map, (1000, 1000) with r 10 covers columns 10 to 11 and rows 53
    // to 54.
    const float right = std::fmin(x + r + ZONE_TILE, X1);
    const float bottom = std::fmax(y - r - ZONE_TILE, Y0);
    const float top = std::fmin(y + r, Y1);
    // Tiles and vertices of the footprint, rows from the map's high-y edge;
    // the terrain's samples bound them.
    TerrainRect rect;
    rect.x0 = ClampTo(Floor((left - X0) / ZONE_TILE), terrain->dims.x + 1);
    rect.x1 = ClampTo(Ceil((right - X0) / ZONE_TILE), terrain->dims.x + 1);
    rect.y0 = ClampTo(Floor((Y1 - top) / ZONE_TILE), terrain->dims.y + 1);
    rect.y1 = ClampTo(Ceil((Y1 - bottom) / ZONE_TILE), terrain->dims.y + 1);
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return ZONE_TERRAIN_OK;
    uint32_t typeCount = 0;
    const uint32_t* types = TerrainGetTileTypes(terrain, &typeCount);
    TerrainRowIter<uint8_t> tiles;
    TerrainGetTileRect(&tiles, terrain, rect);
    do {
        const uint8_t id = *TerrainRowIterCurrent(&tiles);
        // An id beyond the type table counts as a type without flags: it passes the 0x02 test but
        // fails a file that needs 0x40.
        const uint32_t t = id < typeCount ? types[id] : 0;
        if (((t & 0x02) && !(flags & ZONE_FILE_ALLOW_TILE_02)) || ((flags & ZONE_FILE_NEED_TILE_40) && !(t & 0x40)))
            return ZONE_TERRAIN_REFUSED;
    } while (TerrainRowIterNext(&tiles));
    if (!(flags & ZONE_FILE_NO_HEIGHT_TEST)) {
        TerrainRowIter<float> heights;
        TerrainGetRect(&heights, terrain, rect);
        do {
            const float h = *TerrainRowIterCurrent(&heights);
            bool refused;
            // With altitude 0, a deep file needs every sample at 120 or more, an underwater or
            // zone-level file at 0 or more, and any other file at -16 or less, clear above the
            // water.
            if (flags & ZONE_FILE_DEEP)
                refused = altitude + 120.0f > h;
            else if (flags & (ZONE_FILE_AT_ZONE | ZONE_FILE_UNDERWATER))
                refused = h < altitude;
            else
                refused = altitude - 16.0f < h;
            if (refused)
                return ZONE_TERRAIN_REFUSED;
        } while (TerrainRowIterNext(&heights));
    }
    MathVec3 n;
    TerrainQueryNormal(terrain, MathVec3{x, y, 0.0f}, &n);
    *normal = n;
    // Squared parts of the normal give the slope without a root or an angle: flat / zz is the
    // squared tangent. Gentle files refuse ground steeper than about 30 degrees, downhill files
    // ground flatter than about 60.
    const float flat = n.x * n.x + n.y * n.y;
    const float zz = n.z * n.z;
    if (flags & ZONE_FILE_GENTLE) {
        if (zz < 2.9929001f * flat)
            return ZONE_TERRAIN_REFUSED;
    } else if (flags & ZONE_FILE_DOWNHILL) {
        if (zz > 0.332929f * flat)
            return ZONE_TERRAIN_REFUSED;
    }
    return r <= 76.8f && TerrainIsPointDark(terrain, MathVec2{x, y}) ? ZONE_TERRAIN_LIT : ZONE_TERRAIN_OK;
}

// Draws yaw first and then scale from the generator the cell loop is using, so both draws are part
// of the cell's sequence. They happen before the collecting branch, which lets a collecting run
// place the same props as a normal one.
void ZonePropCreate(Zones* zones, ZoneProp* prop, bool collected, float x, float y, const MathVec3& normal,
                    const ZoneLayer* layer, uint32_t level, float altitude, uint32_t file, bool lit) {
    const uint32_t flags = layer->flags[file];
    *prop = {};
    prop->position.x = x;
    prop->position.y = y;
    prop->position.z = (flags & ZONE_FILE_AT_ZONE) ? altitude : TerrainQueryPointAltitude(zones->terrain, x, y);
    prop->timer = 1.5f;
    prop->opacity = 1.0f;
    prop->level = (uint8_t)level;
    prop->file = (uint8_t)file;
    prop->layer = layer;
    prop->lastFrame = 0xFFFFFFFF;
    prop->scale = 1.0f;
    const float yaw = zones->random.Float() * ZONE_TWO_PI;
    ZonePropOrient(zones, x, y, normal, flags, yaw, prop);
    // Level 0 props get no model of their own, only the index of their part, or 0 if none is
    // found. They leave before the scale draw.
    if (level == 0) {
        const ZoneClusterPart* part = ZoneModelFind(zones, layer->files[file]);
        prop->part = part ? part->index : 0;
        return;
    }
    if (layer->scaleVariation != 0) {
        const float r2 = zones->random.Float();
        float scale;
        // With variation 0.2 and a draw of 0.75, a file without growth gets 0.95, any other 1.1.
        if (flags & ZONE_FILE_NO_GROWTH)
            scale = layer->scaleVariation * (r2 - 1.0f) + 1.0f;
        else
            scale = layer->scaleVariation * (2.0f * r2 - 1.0f) + 1.0f;
        // Rounds to steps of 1/250: 1.1013 becomes 275 * 0.004 = 1.1.
        prop->scale = (float)std::lround(scale * 250.0f) * 0.004f;
    }
    if (zones->collect) {
        // Props of an already reported cell are still built, since finer levels must keep clear of
        // them; they are just not reported again.
        if (collected || (flags & ZONE_FILE_NOT_REPORTED))
            return;
        const ZoneModelInfo* info = layer->models[file];
        const float radius = prop->scale * (info ? info->radius : 0.0f);
        // A negative collision radius from model data counts as none.
        if (!(radius > 0.0f)) {
            if (zones->collectSkipZero)
                return;
        }
        ZonePlacement placement;
        placement.file = layer->files[file];
        placement.position = prop->position;
        placement.forward = prop->forward;
        placement.up = prop->up;
        placement.radius = radius > 0.0f ? radius : 0.0f;
        placement.scale = prop->scale;
        zones->collect->Add(placement);
        return;
    }
    const float position[3] = {prop->position.x, prop->position.y, prop->position.z};
    prop->model = ModelCreate(layer->files[file], position, lit ? 0x40 : 0, nullptr);
    if (prop->model) {
        ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
        ModelSetScale(prop->model, prop->scale);
    }
    ZonePropFade(zones, prop);
}

// Downhill wins over the tilts and changes only the heading. Full tilt uses the ground normal,
// part tilt a blend of it with straight up, and without these flags only the yaw counts.
void ZonePropOrient(Zones* zones, float x, float y, const MathVec3& normalIn, uint32_t flags, float yaw,
                    ZoneProp* prop) {
    MathVec3 n = normalIn;
    if ((flags & (ZONE_FILE_TILT | ZONE_FILE_DOWNHILL | ZONE_FILE_TILT_PART)) && n.z == 0)
        TerrainQueryNormal(zones->terrain, MathVec3{x, y, 0.0f}, &n);
    // In double precision, rounded once: the same on every C library.
    const float sinA = (float)std::sin((double)yaw), cosA = (float)std::cos((double)yaw);
    prop->up = {0, 0, -1};
    prop->forward = yaw == 0 ? MathVec3{0, 1, 0} : MathVec3{sinA, cosA, 0};
    if (flags & ZONE_FILE_DOWNHILL) {
        // On level ground there is no downhill direction, so the heading from the yaw stays.
        if (n.x != 0 || n.y != 0) {
            float k = n.x * n.x + n.y * n.y;
            MathFastRecipSqrt(&k);
            prop->forward = {n.x * k, n.y * k, 0};
        }
        return;
    }
    MathVec3 m;
    if (flags & ZONE_FILE_TILT) {
        m = n;
    } else if (flags & ZONE_FILE_TILT_PART) {
        // Straight up is (0, 0, -1), so this is 35 percent normal and 65 percent up; on flat
        // ground it stays (0, 0, -1).
        const MathVec3 b = {0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f};
        float k = b.x * b.x + b.y * b.y + b.z * b.z;
        MathFastRecipSqrt(&k);
        m = {b.x * k, b.y * k, b.z * k};
    } else {
        return;
    }
    const MathVec3 f0 = {sinA, cosA, 0};
    MathVec3 r;
    Vec3Normalized(&r, Vec3Cross(m, f0));
    // The cross product vanishes when the heading lies along m; the untilted orientation set above
    // then stands.
    if (r.x == 0 && r.y == 0 && r.z == 0)
        return;
    MathVec3 f;
    Vec3Normalized(&f, Vec3Cross(r, m));
    // Takes the y and z components across the three axes, not the axes themselves. On flat ground
    // with yaw a, forward becomes (cos a, -sin a, 0), while the untilted branch gives (sin a, cos
    // a, 0).
    prop->forward = {f.y, r.y, m.y};
    prop->up = {f.z, r.z, m.z};
}
