// The visibility grid (mapvis.h): a height grid of cell tops and bottoms,
// rays from the camera cell to every border cell over it keeping a horizon
// line, the frustum clip and the OR pyramid.
#include "engine/map/vis/mapvis.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/oserr.h"
#include "engine/gr/grcull.h"
#include "engine/map/vis/visdata.h"

namespace {

// Heights, rays and bits share one convention: z grows downwards, so a smaller value is higher. A
// cell covers 2 x 2 vertex steps, a chunk 16 x 16 cells, and the window 25 chunks a side, the
// camera's chunk with 12 on either side, which gives 400 cells or 800 vertices.
constexpr int32_t MAP_CHUNK_SIZE = 32;
constexpr int32_t BLOCKS_PER_CHUNK = 16;
constexpr int32_t CAMERA_CHUNK = 12;
constexpr int32_t MAP_CY = 400;
constexpr int32_t MAP_CX = 400;
constexpr int32_t STRIDE = 416;
constexpr int32_t WINDOW_VERTICES = 800;
// One more than the 25 chunks the window spans, so two chunks of the same window never land in the
// same cache slot.
constexpr int32_t CACHE_DIM = 26;
constexpr float VERTEX_STEP = 96.0f;
constexpr float CELL_STEP = 192.0f;
// Finite, unlike the -INF on the window's border, so a ray can tell the end of the map from the
// end of the window. Both are higher than the ray floor and stop the ray.
constexpr float WALL = -3.4028235e38f;
constexpr float INF = std::numeric_limits<float>::infinity();

// top is the highest point of the cell raised by the height bias and decides whether the cell can
// be seen; bottom is its lowest point and decides how much it hides. Both choices lean towards
// showing a cell.
struct MapvisCell {
    float top, bottom;
};

// cx and cy record which chunk occupies the slot, since chunks 26 apart share one. The cells have
// the height bias and the vis data worked in, so a change to either must clear valid.
struct MapvisCacheEntry {
    MapvisCell cells[BLOCKS_PER_CHUNK * BLOCKS_PER_CHUNK];
    float highest;
    bool valid;
    int32_t cx, cy;
};

struct Rect {
    int32_t x0, y0, x1, y1;
};

struct State {
    MapVisSource source;
    bool haveSource = false;
    bool useVisData = true;
    int32_t originColumn = 0, originRow = 0;
    Rect intersection{0, 0, 0, 0};
    MapvisCell grid[MAP_CY * STRIDE];
    MapvisCacheEntry cache[CACHE_DIM * CACHE_DIM];
    // INF also means that the grid is out of date: MapVisUpdate rebuilds it when it finds this
    // value.
    float highest = INF;
    float heightBias = 240.0f;
    int32_t cameraX = -1, cameraY = -1;
    // INF forces a new cast, because any finite camera z is below it in value.
    float eye = INF, waterPlane = 0.0f;
    // Ray results before the frustum clip. They are kept apart from level0 so that a camera that
    // only turns needs a new clip but no new rays.
    uint32_t rays[2][MAP_CY * MAP_VIS_CX_DWORDS];
    uint32_t level0[2][MAP_CY * MAP_VIS_CX_DWORDS];
    uint32_t level1[2][200 * 7];
    uint32_t level2[2][100 * 4];
    uint32_t level3[2][50 * 2];
    uint32_t level4[2][25 * 1];
    GrCullSpan spans[MAP_CY];
    uint8_t pair[65536];
    uint32_t chunkFills = 0;
    bool started = false;
};

State s;

constexpr uint32_t LEVEL_ROWS[MAP_VIS_MIP_LEVELS] = {400, 200, 100, 50, 25};
constexpr uint32_t LEVEL_WORDS[MAP_VIS_MIP_LEVELS] = {13, 7, 4, 2, 1};

uint32_t* MapVisLevel(uint32_t type, uint32_t level) {
    switch (level) {
        case 0: return s.level0[type];
        case 1: return s.level1[type];
        case 2: return s.level2[type];
        case 3: return s.level3[type];
        default: return s.level4[type];
    }
}

void StartUp() {
    if (s.started)
        return;
    // The table halves 16 columns to 8: output bit k is set when input bit 2k or 2k+1 is. For
    // example 0x0006 has bits 1 and 2 set, which fall into pairs 0 and 1, giving 0x03.
    for (uint32_t i = 0; i < 65536; ++i) {
        uint8_t bits = 0;
        for (uint32_t k = 0; k < 8; ++k)
            if (i & (3u << (2 * k)))
                bits |= static_cast<uint8_t>(1u << k);
        s.pair[i] = bits;
    }
    for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
        ASSERT_TEXT((LEVEL_WORDS[level] * 32) >= LEVEL_ROWS[level], "cols << level == MAP_CX");
        ASSERT_TEXT(LEVEL_ROWS[level] << level == MAP_CY, "rows << level == MAP_CY");
    }
    s.started = true;
}

// Leaves the source, the vis data switch and the window origin alone; highest at INF is enough to
// make the next update rebuild. The height bias returns to 240, so a caller with its own bias has
// to set it again afterwards.
void ResetState() {
    StartUp();
    for (MapvisCacheEntry& entry : s.cache)
        entry.valid = false;
    s.eye = INF;
    s.highest = INF;
    s.heightBias = 240.0f;
    s.cameraX = s.cameraY = -1;
    s.chunkFills = 0;
}

// The % operator keeps the sign of the dividend, so -1 % 26 is -1; this returns 25, a valid slot
// index.
int32_t Mod(int32_t a, int32_t b) {
    const int32_t m = a % b;
    return m < 0 ? m + b : m;
}

void FillEntry(MapvisCacheEntry* entry, int32_t cx, int32_t cy) {
    entry->valid = true;
    entry->cx = cx;
    entry->cy = cy;
    entry->highest = INF;
    ++s.chunkFills;
    // One more sample per side than the chunk has steps, because the last row and column of cells
    // need the vertices on the far edge: cell 15 reads samples 30 to 32.
    float h[33 * 33];
    s.source.heights(s.source.heightContext, static_cast<uint32_t>(cx * MAP_CHUNK_SIZE),
                     static_cast<uint32_t>(cy * MAP_CHUNK_SIZE), h);
    // Ground lower than zero counts as lying at zero, so no cell's bottom exceeds 0.
    for (float& v : h)
        v = v > 0.0f ? 0.0f : v;
    for (int32_t k = 0; k < BLOCKS_PER_CHUNK; ++k) {
        for (int32_t i = 0; i < BLOCKS_PER_CHUNK; ++i) {
            float top = INF, bottom = -INF;
            // Takes in all nine vertices of the cell, edges included, so neighbouring cells share
            // their edge samples. Heights between -100 and -40 with a bias of 240 give top -340
            // and bottom -40.
            for (int32_t r = 2 * k; r <= 2 * k + 2; ++r) {
                for (int32_t c = 2 * i; c <= 2 * i + 2; ++c) {
                    const float v = h[33 * r + c];
                    top = v < top ? v : top;
                    bottom = v > bottom ? v : bottom;
                }
            }
            MapvisCell& cell = entry->cells[BLOCKS_PER_CHUNK * k + i];
            cell.top = top - s.heightBias;
            cell.bottom = bottom;
            if (cell.top < entry->highest)
                entry->highest = cell.top;
        }
    }
    // Runs after highest is taken, so entry->highest still describes the cells as they were before
    // this call.
    if (s.source.visData && s.useVisData)
        MapVisDataLowerHeights(s.source.visData, static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), entry->cells);
}

// Needs origin and intersection set and s.highest at INF, since highest is only ever lowered here.
// Chunks still in the cache are copied without asking the source again, so a move of one chunk
// along an axis normally fills just the newly exposed strip.
void BuildHeightGrid() {
    const Rect& in = s.intersection;
    for (int32_t cy = in.y0 / MAP_CHUNK_SIZE; cy * MAP_CHUNK_SIZE < in.y1; ++cy) {
        for (int32_t cx = in.x0 / MAP_CHUNK_SIZE; cx * MAP_CHUNK_SIZE < in.x1; ++cx) {
            MapvisCacheEntry* entry = &s.cache[Mod(cy, CACHE_DIM) * CACHE_DIM + Mod(cx, CACHE_DIM)];
            if (!entry->valid || entry->cx != cx || entry->cy != cy)
                FillEntry(entry, cx, cy);
            const int32_t row0 = (MAP_CHUNK_SIZE * cy - s.originRow) / 2;
            const int32_t col0 = (MAP_CHUNK_SIZE * cx - s.originColumn) / 2;
            for (int32_t k = 0; k < BLOCKS_PER_CHUNK; ++k)
                std::memcpy(&s.grid[(row0 + k) * STRIDE + col0], &entry->cells[BLOCKS_PER_CHUNK * k],
                            sizeof(MapvisCell) * BLOCKS_PER_CHUNK);
            if (entry->highest < s.highest)
                s.highest = entry->highest;
        }
    }
    // Cells off the map get no chunk data and would otherwise keep values from an earlier window.
    // This has to follow the copy, because a chunk that crosses the map's edge is copied whole.
    for (int32_t row = 1; row < MAP_CY - 1; ++row) {
        const int32_t vy = s.originRow + 2 * row;
        const bool rowIn = vy >= in.y0 && vy < in.y1;
        for (int32_t col = 1; col < MAP_CX - 1; ++col) {
            const int32_t vx = s.originColumn + 2 * col;
            if (!rowIn || vx < in.x0 || vx >= in.x1)
                s.grid[row * STRIDE + col] = {WALL, WALL};
        }
    }
    // Written last so that it replaces whatever lies on the border. Every ray that gets this far
    // stops here, and no water is marked, because -INF differs from WALL.
    for (int32_t i = 0; i < MAP_CX; ++i) {
        s.grid[i] = {-INF, -INF};
        s.grid[(MAP_CY - 1) * STRIDE + i] = {-INF, -INF};
        s.grid[i * STRIDE] = {-INF, -INF};
        s.grid[i * STRIDE + MAP_CX - 1] = {-INF, -INF};
    }
}

void SetBit(uint32_t type, int32_t x, int32_t y) {
    s.rays[type][y * MAP_VIS_CX_DWORDS + (x >> 5)] |= 1u << (x & 31);
}

// v is the height of the horizon line at the current step and slope its change per step, measured
// from the eye. below stays set once the line has reached the water plane.
struct Ray {
    float eye, floor, water;
    float v, slope;
    int32_t steps;
    bool below;
    bool ended;
    int32_t lastX, lastY;
};

// Tests one sample cell; false when the ray ends.
bool MapvisSample(Ray* ray, int32_t x, int32_t y, int32_t* nearestHidden) {
    // The unsigned cast turns a negative index into a huge one, so both -1 and 400 become 399, a
    // border cell that ends the ray.
    const uint32_t ux = static_cast<uint32_t>(x) > 399u ? 399u : static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y) > 399u ? 399u : static_cast<uint32_t>(y);
    const MapvisCell& cell = s.grid[uy * STRIDE + ux];
    ray->lastX = static_cast<int32_t>(ux);
    ray->lastY = static_cast<int32_t>(uy);
    // A cell is seen if its top rises above the line, and the line is raised only if even its
    // bottom does. With eye -100, a cell at step 2 with bottom -300 gives slope -100 and v -300;
    // at step 3 the line stands at -400, so a cell with top -340 is hidden.
    if (cell.top < ray->v) {
        if (cell.bottom < ray->v) {
            if (cell.bottom <= ray->floor) {
                // The map's edge: a line of sight going down sees the water beyond.
                if (cell.bottom == WALL && ray->slope > 0.0f)
                    SetBit(MAP_VIS_WATER, ray->lastX, ray->lastY);
                return false;
            }
            // CastRay counts the step before sampling, which keeps the division below from
            // dividing by zero.
            ASSERT_TEXT(ray->steps, "steps");
            ray->slope = (cell.bottom - ray->eye) / static_cast<float>(ray->steps);
            ray->v = cell.bottom;
        }
        if (ray->v >= ray->water)
            ray->below = true;
        SetBit(MAP_VIS_TERRAIN, ray->lastX, ray->lastY);
        if (ray->below)
            SetBit(MAP_VIS_WATER, ray->lastX, ray->lastY);
    } else if (ray->steps < *nearestHidden) {
        *nearestHidden = ray->steps;
    }
    return true;
}

// Walks between cell corners rather than cell centres and samples each cell it enters, on the
// major and on the minor step. From (0,0) to (3,2) it tests cells (0,0), (1,0), (1,1), (2,1) and
// (2,2). A minor step does not advance the horizon line, so both samples use the same step count.
void CastRay(int32_t ax, int32_t ay, int32_t bx, int32_t by, float floorZ, int32_t* nearestHidden) {
    const int32_t sx = bx > ax ? 1 : bx < ax ? -1 : 0;
    const int32_t sy = by > ay ? 1 : by < ay ? -1 : 0;
    const int32_t dx = bx > ax ? bx - ax : ax - bx;
    const int32_t dy = by > ay ? by - ay : ay - by;
    const int32_t xMajor = dx >= dy ? 1 : 0;
    const int32_t yMajor = 1 - xMajor;
    int32_t o1x, o1y, o2x, o2y;
    // A corner touches four cells, so the offsets pick the one the ray has just crossed, by
    // quadrant and major axis. o1 applies after a major step and o2 after a minor step.
    if (sx > 0 && sy >= 0) {
        o1x = -xMajor, o1y = -yMajor, o2x = -1, o2y = 0;
    } else if (sy > 0 && sx <= 0) {
        o1x = -yMajor, o1y = -yMajor, o2x = -1, o2y = -1;
    } else if (sx < 0 && sy <= 0) {
        o1x = -yMajor, o1y = -xMajor, o2x = 0, o2y = -1;
    } else {
        ASSERT_TEXT(sy < 0, "dirSign.y < 0");
        ASSERT_TEXT(sx >= 0, "dirSign.x >= 0");
        o1x = -xMajor, o1y = -xMajor, o2x = 0, o2y = 0;
    }
    // The infinite slope puts the line infinitely low at the first step, so the first sample is
    // never hidden and its bottom sets the real slope.
    Ray ray{s.eye, floorZ, s.waterPlane, s.eye, INF, 0, false, false, 0, 0};
    const int32_t major = xMajor ? dx : dy;
    const int32_t minorDelta = xMajor ? dy : dx;
    int32_t px = ax, py = ay, error = 0;
    for (int32_t i = 0; i < major; ++i) {
        if (xMajor)
            px += sx;
        else
            py += sy;
        ray.v += ray.slope;
        ++ray.steps;
        // The line is now above every terrain top and no lower than the eye, so it cannot descend
        // again and nothing further out can be seen.
        if (ray.v <= ray.floor)
            return;
        if (!MapvisSample(&ray, px + o1x, py + o1y, nearestHidden))
            return;
        error += minorDelta;
        if (error >= major) {
            error -= major;
            if (xMajor)
                py += sy;
            else
                px += sx;
            if (!MapvisSample(&ray, px + o2x, py + o2y, nearestHidden))
                return;
        }
    }
}

void CastRays() {
    std::memset(s.rays, 0, sizeof(s.rays));
    // One unit above the highest top, but never lower than the eye. Without the eye limit, a
    // camera high over the land would lose its rays at once: with eye -500 and highest -300, a
    // line sloping down still starts above -301.
    const float floorZ = s.eye < s.highest - 1.0f ? s.eye : s.highest - 1.0f;
    const int32_t cx = s.cameraX, cy = s.cameraY;
    bool previousBlocked = false;
    // Picks opposite corners of the camera cell and the border cell according to direction, so
    // that the two possible rays run along either side of the line between them.
    auto visit = [&](int32_t px, int32_t py) {
        const int32_t sInc = (px > cx || (px == cx && py < cy)) ? 1 : 0;
        const int32_t tInc = (py < cy || (py == cy && px < cx)) ? 1 : 0;
        int32_t nearest = std::numeric_limits<int32_t>::max();
        CastRay(cx - tInc + 1, cy - sInc + 1, px + tInc, py + sInc, floorZ, &nearest);
        const bool blocked = nearest < 10;
        // The second ray is cast only where something hides a cell within 10 steps, or did for the
        // previous border cell; there a single ray could miss cells that are visible past the
        // obstacle's other side.
        if (blocked || previousBlocked) {
            int32_t unused = std::numeric_limits<int32_t>::max();
            CastRay(cx + tInc, cy + sInc, px - tInc + 1, py - sInc + 1, floorZ, &unused);
        }
        previousBlocked = blocked;
    };
    // One closed circuit that visits each border cell once. Consecutive targets must be
    // neighbours, because previousBlocked carries over from one to the next.
    const int32_t last = MAP_CX - 1;
    for (int32_t y = cy; y < last; ++y)
        visit(last, y);
    for (int32_t x = last; x > 0; --x)
        visit(x, last);
    for (int32_t y = last; y > 0; --y)
        visit(0, y);
    for (int32_t x = 0; x < last; ++x)
        visit(x, 0);
    for (int32_t y = 0; y < cy; ++y)
        visit(last, y);
}

// Each bit of a level is the OR of a 2 x 2 block one level finer, so a clear bit means the whole
// block is clear. Level 0 must be complete first. Writing 16-bit halves keeps columns in order
// only on a little-endian machine.
void BuildPyramid(uint32_t type) {
    for (uint32_t level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
        const uint32_t* finer = MapVisLevel(type, level - 1);
        const uint32_t finerWords = LEVEL_WORDS[level - 1];
        uint16_t* target = reinterpret_cast<uint16_t*>(MapVisLevel(type, level));
        for (uint32_t r = 0; r < LEVEL_ROWS[level]; ++r) {
            const uint32_t* a = finer + (2 * r) * finerWords;
            const uint32_t* b = a + finerWords;
            for (uint32_t i = 0; i < finerWords; ++i) {
                *target++ = static_cast<uint16_t>((s.pair[a[i] >> 16] | s.pair[b[i] >> 16]) << 8 |
                                                  s.pair[a[i] & 0xFFFF] | s.pair[b[i] & 0xFFFF]);
            }
            // Pads the row to a whole 32-bit word: 13 finer words give 13 halves, and the 14th
            // fills out the 7 words of level 1.
            if (finerWords & 1)
                *target++ = 0;
        }
        ASSERT_TEXT(target == reinterpret_cast<uint16_t*>(MapVisLevel(type, level) + LEVEL_ROWS[level] * LEVEL_WORDS[level]),
                    "target == (word *)s_level[visType][level].Term()");
    }
}

void DefaultSpans(void*, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans) {
    GrCullBuildLines(CELL_STEP, CELL_STEP, rangeMin, rangeMax, spans, nullptr);
}

void ClipAndReduce() {
    const float originX = s.source.x0 + VERTEX_STEP * static_cast<float>(s.originColumn);
    const float originY = s.source.y1 - VERTEX_STEP * static_cast<float>(s.originRow);
    const int32_t baseLine = static_cast<int32_t>(std::lround(originY / CELL_STEP));
    const int32_t baseColumn = static_cast<int32_t>(std::lround(originX / CELL_STEP));
    GrCullSpan lines[MAP_CY];
    (s.source.spans ? s.source.spans : DefaultSpans)(s.source.spanContext, baseLine - MAP_CY, baseLine, lines);
    // World lines count upwards in y while grid rows count down from the top edge, so the order is
    // reversed: row 0 is line baseLine - 1.
    for (int32_t i = 0; i < MAP_CY; ++i)
        s.spans[i] = lines[MAP_CY - 1 - i];
    for (uint32_t type = 0; type < 2; ++type) {
        uint32_t* dest = s.level0[type];
        for (int32_t y = 0; y < MAP_CY; ++y) {
            ASSERT_TEXT(static_cast<uint32_t>(dest - s.level0[type]) == y * MAP_VIS_CX_DWORDS,
                        "(unsigned)(dest - s_level[visType][0].Ptr()) == y * MAP_CX_DWORDS");
            // Moves world columns to window columns, in 64 bits so that extreme span bounds cannot
            // wrap in the subtraction.
            int64_t first = static_cast<int64_t>(s.spans[y].first) - baseColumn;
            int64_t end = static_cast<int64_t>(s.spans[y].end) - baseColumn;
            first = first < 0 ? 0 : first;
            end = end > MAP_CX ? MAP_CX : end;
            const uint32_t* src = &s.rays[type][y * MAP_VIS_CX_DWORDS];
            for (int32_t w = 0; w < static_cast<int32_t>(MAP_VIS_CX_DWORDS); ++w) {
                uint32_t mask = 0;
                const int64_t lo = 32 * w, hi = 32 * w + 32;
                const int64_t a = first > lo ? first : lo;
                const int64_t b = end < hi ? end : hi;
                if (a < b) {
                    const uint32_t count = static_cast<uint32_t>(b - a);
                    // A shift by 32 would be undefined, hence the separate full-word case. A span
                    // from 40 to 70 gives 0xFFFFFF00 in word 1 and 0x3F in word 2; an empty span
                    // gives 0 throughout.
                    mask = (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1)) << (a - lo);
                }
                *dest++ = src[w] & mask;
            }
        }
        ASSERT_TEXT(dest == s.level0[type] + MAP_CY * MAP_VIS_CX_DWORDS, "dest == s_level[visType][0].Term()");
        BuildPyramid(type);
    }
}

}  // namespace

void MapVisReset(const MapVisSource& source) {
    s.source = source;
    s.haveSource = true;
    ResetState();
}

void MapVisResetForMap() {
    ResetState();
}

// Unlike MapVisReset this keeps the height bias and the fill count. The next update finds highest
// at INF, rebuilds the grid and then recasts the rays.
void MapVisBindSource(const MapVisSource& source) {
    s.source = source;
    s.haveSource = true;
    for (MapvisCacheEntry& entry : s.cache)
        entry.valid = false;
    s.highest = INF;
}

// Stores just the pointer, so the data has to outlive its use here. A later MapVisReset or
// MapVisBindSource replaces it with the one in the new source.
void MapVisSetVisData(const MapVisData* visData) {
    s.source.visData = visData;
    for (MapvisCacheEntry& entry : s.cache)
        entry.valid = false;
    s.highest = INF;
}

// The bias is part of every cached top, so all chunks must be filled again.
void MapVisSetHeightBias(float bias) {
    s.heightBias = bias;
    for (MapvisCacheEntry& entry : s.cache)
        entry.valid = false;
    s.highest = INF;
}

void MapVisToggleVisData() {
    s.useVisData = !s.useVisData;
    ResetState();
}

namespace {

// Level 4 is built from the clipped grid, so 25 words are enough to tell whether water is in view
// anywhere.
uint32_t MapVisAnyWater() {
    uint32_t water = 0;
    for (uint32_t w : s.level4[MAP_VIS_WATER])
        water |= w;
    return water ? 1 : 0;
}

}  // namespace

// Works in stages, each relying on the one before: window and height grid, rays, then clip and
// pyramid. The first two run only when their inputs change; the last runs on every call with a
// finite camera, so recomputed can be 0 while the visible sets still change.
void MapVisUpdate(float x, float y, float z, float waterPlaneZ, uint32_t* recomputedOut, uint32_t* waterVisibleOut) {
    ASSERT_TEXT(s.haveSource, "MapVisReset first");
    // A camera that is not a finite point has no cell: the last window and
    // its sets stay as they are for this frame.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        *recomputedOut = 0;
        *waterVisibleOut = MapVisAnyWater();
        return;
    }
    const MapVisSource& src = s.source;
    x = x < src.x0 ? src.x0 : x > src.x1 ? src.x1 : x;
    y = y < src.y0 ? src.y0 : y > src.y1 ? src.y1 : y;
    const int32_t column = static_cast<int32_t>(std::floor((x - src.x0) / VERTEX_STEP));
    const int32_t row = static_cast<int32_t>(std::floor((src.y1 - y) / VERTEX_STEP));
    // Snaps the window to whole chunks around the camera's chunk. Column 1000 lies in chunk 31, so
    // the origin is (31 - 12) * 32 = 608 and the camera cell is (1000 - 608) / 2 = 196. The result
    // is always between 192 and 207, as the asserts below require.
    const int32_t originColumn = (column / MAP_CHUNK_SIZE - CAMERA_CHUNK) * MAP_CHUNK_SIZE;
    const int32_t originRow = (row / MAP_CHUNK_SIZE - CAMERA_CHUNK) * MAP_CHUNK_SIZE;
    const int32_t width = static_cast<int32_t>(std::lround((src.x1 - src.x0) / VERTEX_STEP));
    const int32_t height = static_cast<int32_t>(std::lround((src.y1 - src.y0) / VERTEX_STEP));
    s.intersection = {originColumn > 0 ? originColumn : 0, originRow > 0 ? originRow : 0,
                      width < originColumn + WINDOW_VERTICES ? width : originColumn + WINDOW_VERTICES,
                      height < originRow + WINDOW_VERTICES ? height : originRow + WINDOW_VERTICES};
    uint32_t recomputed = 0;
    if (originColumn != s.originColumn || originRow != s.originRow || s.highest == INF) {
        s.originColumn = originColumn;
        s.originRow = originRow;
        recomputed = 1;
        s.highest = INF;
        BuildHeightGrid();
        s.eye = INF;
    }
    int32_t camX = (column - originColumn) >> 1;
    int32_t camY = (row - originRow) >> 1;
    camX = camX < 1 ? 1 : camX > 398 ? 398 : camX;
    camY = camY < 1 ? 1 : camY > 398 ? 398 : camY;
    ASSERT_TEXT(camX >= CAMERA_CHUNK * BLOCKS_PER_CHUNK, "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERT_TEXT(camY >= CAMERA_CHUNK * BLOCKS_PER_CHUNK, "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERT_TEXT(camX < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK, "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERT_TEXT(camY < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK, "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    // The eye is set 50 above the camera, which leaves room to climb without a recast: a cast at z
    // -300 uses eye -350 and holds until z goes below -350. A descending camera keeps the set from
    // the higher eye.
    if (camX != s.cameraX || camY != s.cameraY || z < s.eye || waterPlaneZ != s.waterPlane) {
        s.cameraX = camX;
        s.cameraY = camY;
        s.waterPlane = waterPlaneZ;
        s.eye = z - 50.0f;
        recomputed = 1;
        CastRays();
    }
    ClipAndReduce();
    *recomputedOut = recomputed;
    *waterVisibleOut = MapVisAnyWater();
}

// The pointer leads into the live state, and the next update overwrites what it shows. endOut may
// be null.
const uint32_t* MapVisGetGrid(uint32_t type, uint32_t level, const uint32_t** endOut) {
    ASSERT_TEXT(type < 2 && level < MAP_VIS_MIP_LEVELS, "type < 2 && level < MAP_VIS_MIP_LEVELS");
    StartUp();
    const uint32_t* rows = MapVisLevel(type, level);
    if (endOut)
        *endOut = rows + LEVEL_ROWS[level] * LEVEL_WORDS[level];
    return rows;
}

// Sets the padding bits past the last column as well. The rays are untouched, so the next update
// with a finite camera replaces this.
void MapVisSetAllGridVisible() {
    for (uint32_t type = 0; type < 2; ++type)
        for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level)
            std::memset(MapVisLevel(type, level), 0xFF, 4 * LEVEL_ROWS[level] * LEVEL_WORDS[level]);
}

// level0 must hold 400 rows of 13 words, already clipped as wanted, because no frustum is applied
// here.
void MapVisBuildPyramidFrom(uint32_t type, const uint32_t* level0) {
    StartUp();
    std::memcpy(s.level0[type & 1], level0, sizeof(s.level0[0]));
    BuildPyramid(type & 1);
}

void MapVisGetState(MapVisState* state) {
    *state = {s.originColumn, s.originRow, s.cameraX, s.cameraY, s.eye, s.waterPlane, s.highest, s.heightBias,
              s.chunkFills};
}

const uint32_t* MapVisGetRayBits(uint32_t type) {
    return s.rays[type & 1];
}

// Indices wrap instead of failing, so row 400 reads row 0.
void MapVisGetCell(uint32_t column, uint32_t row, float* top, float* bottom) {
    const MapvisCell& cell = s.grid[(row % MAP_CY) * STRIDE + column % MAP_CX];
    *top = cell.top;
    *bottom = cell.bottom;
}
