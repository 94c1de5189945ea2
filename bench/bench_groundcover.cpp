// Ground cover and the obstacle grid: ZonesGetPlacements over a generated
// map of 8 x 8 terrain chunks (rectangular zones of four definitions with
// layers at levels 1-4, flat ground), beside a plain loop that copies the
// same placements; and PathQueryObstacle on random moves over the grid of
// 2,000 circles, beside a plain first-hit loop over all circles.
#include <cmath>
#include <limits>
#include <vector>

#include "base/rtl/random.h"
#include "bench/bench.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones_int.h"

namespace {

// Side of the square map: 8 chunks of 3072 units each.
constexpr float EXTENT = 24576;

MapParams BenchParams() {
    MapParams params = {};
    params.x0 = 0;
    params.y0 = 0;
    params.x1 = EXTENT;
    params.y1 = EXTENT;
    // The shift binds tighter than the or, giving 0x03000020. The caller passes this same value to
    // the terrain and, through MakeZones, to the zones.
    params.flags = 3u << 24 | 0x20;
    return params;
}

// Fills the map with four definitions and 60 rectangles. The caller owns the result and has to
// keep the terrain alive as long as the zones, which are attached to it here.
Zones* MakeZones(const MapParams& params, Terrain* terrain) {
    Zones* zones = ZonesCreate(&params, params.flags);
    ZonesSetTerrain(zones, terrain);
    CRandom random;
    // A fixed seed repeats the same sequence of draws on each run.
    random.Seed(11);
    static const wchar_t* const names[1] = {L"bench_cover.mdl"};
    // Ids start at 1, which is why the zones below add 1 to their random pick.
    for (uint32_t id = 1; id <= 4; ++id) {
        uint32_t cls[4], files[4] = {1, 1, 1, 1}, flags[4] = {0, 0x4, 0x800, 0x20};
        float radius[4] = {12, 25, 50, 100}, clearance[4], density[4], variation[4], probs[4] = {1, 1, 1, 1};
        uint8_t pattern[4];
        const wchar_t* fileNames[4] = {names[0], names[0], names[0], names[0]};
        for (int k = 0; k < 4; ++k) {
            cls[k] = random.Range(0, 2);
            // Clearance follows the radius: 12, 25, 50 and 100 give 18, 37.5, 75 and 150.
            clearance[k] = radius[k] * 1.5f;
            density[k] = 0.3f + 0.7f * random.Float();
            variation[k] = 0.5f * random.Float();
            pattern[k] = (uint8_t)random.Range(0, 4);
        }
        // The values are matched to the record's fields by position, so their order matters. The
        // arrays are locals of this round, and the record must not be used beyond it.
        const ZoneDefRecord record = {4, 4, cls, radius, clearance, density, variation, pattern, files, probs,
                                      flags, fileNames};
        ZoneDefCreate(zones, id, nullptr, record);
    }
    for (int i = 0; i < 60; ++i) {
        // With Float() between 0 and 1, a corner lies between 100.5 and 20676.5. The largest side
        // of 3500 then ends at 24176.5, still inside the map's 24576.
        const float x0 = 100.5f + (EXTENT - 4000) * random.Float(), y0 = 100.5f + (EXTENT - 4000) * random.Float();
        const float w = 500 + 3000 * random.Float(), h = 500 + 3000 * random.Float();
        const ZoneVertex pts[4] = {{x0, y0}, {x0, y0 + h}, {x0 + w, y0 + h}, {x0 + w, y0}};
        Zone* zone = ZoneCreate(zones, 1 + random.Range(0, 3), 4, pts, random.Range(0, 255), 0,
                                ZONE_COVERAGE_COMPUTE, nullptr);
        ZoneInsertPartition(zones, zone);
    }
    // Runs once, after the last zone is inserted and before any placements are asked for.
    ZoneListCompact(zones);
    return zones;
}

// Solves |w + v t| = reach for each circle, w being the start relative to the centre, and returns
// the smallest t as a multiple of v, or infinity without a hit. Example: from (0, 0) with v (100,
// 0) and agent 10, a circle of radius 10 at (50, 0) gives m = -5000, a = 10000, d = 4000000 and t
// = 0.3. The result is not capped at 1.
float FirstHit(const std::vector<PathObstacleCircle>& circles, const MathVec2& p, const MathVec2& v, float agent) {
    float best = std::numeric_limits<float>::infinity();
    const float a = v.x * v.x + v.y * v.y;
    for (const PathObstacleCircle& c : circles) {
        const float wx = p.x - c.x, wy = p.y - c.y;
        const float m = wx * v.x + wy * v.y;
        // Moving away, sideways or not at all is no hit, even from inside a circle. A zero v
        // always leaves here, so the division by a below never sees zero.
        if (m >= 0)
            continue;
        const float reach = agent + c.radius;
        const float wSq = wx * wx + wy * wy;
        // Already overlapping and still closing in: no later circle can give less than 0, so the
        // search ends.
        if (reach * reach > wSq)
            return 0;
        const float d = m * m - a * (wSq - reach * reach);
        // Drops paths that pass by or just graze the circle; written as a negation, it drops a NaN
        // too.
        if (!(d > 0))
            continue;
        const float t = (-m - std::sqrt(d)) / a;
        if (t >= 0 && t < best)
            best = t;
    }
    return best;
}

}  // namespace

BENCH(groundcover) {
    const MapParams params = BenchParams();
    Terrain* terrain = TerrainCreateFromMap(&params, params.flags);
    Zones* zones = MakeZones(params, terrain);
    TArray<ZonePlacement> placements;
    TArray<ZonePlacement> copied;
    std::vector<ZonePlacement> first;
    auto collect = [&] {
        // Emptied first, so that each run's count stands alone and can be compared with the first
        // run's.
        placements.SetCount(0, 0);
        ZonesGetPlacements(zones, 1, false, &placements);
        BenchKeep(placements.Count());
    };
    collect();
    // A separate copy, because collect overwrites placements on every timed run.
    first.assign(placements.Ptr(), placements.Ptr() + placements.Count());
    auto copy = [&] {
        copied.SetCount(0, 0);
        for (const ZonePlacement& p : first)
            copied.Add(p);
        BenchKeep(copied.Count());
    };
    const double count = (double)first.size();
    BenchReport("groundcover: placements of the generated map (levels 1-4)", count, "placements");
    // The rate is given in thousands per second, which equals placements per millisecond: 50,000
    // in 2 ms print as 25,000.
    BenchCompare("groundcover: ZonesGetPlacements over 8 x 8 chunks", "plain loop copying the placements",
                 BenchRate("placements/ms", count / 1000), collect, copy,
                 [&] { return placements.Count() == first.size() && copied.Count() == first.size(); }, 0.2);

    // The obstacle grid of 2,000 circles over the same map.
    CRandom random;
    // A generator of its own, so the circles do not shift when MakeZones draws more or fewer
    // numbers.
    random.Seed(5);
    std::vector<ZonePlacement> circles(2000);
    for (ZonePlacement& c : circles) {
        c = {};
        c.position = {EXTENT * random.Float(), EXTENT * random.Float(), 0};
        c.radius = 10 + 90 * random.Float();
    }
    const float rect[4] = {0, 0, EXTENT, EXTENT};
    const MathRect bounds = {0, 0, EXTENT, EXTENT};
    PathObstacleGrid grid;
    PathBuildObstacleGrid(rect, (uint32_t)circles.size(), circles.data(), &grid);
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathState* path = PathCreate(guid, 0, nullptr);
    // The grid has to be in place before the first query; the path itself is created without any
    // map data.
    PathObstacleGridInstall(path->staticData, grid);
    std::vector<PathObstacleCircle> plain;
    for (const ZonePlacement& c : circles)
        plain.push_back({c.position.x, c.position.y, c.radius});
    struct Move {
        MathVec2 p, v;
        float agent;
    };
    // Drawn ahead of the timing, so both sides answer the same moves and neither pays for the
    // random numbers.
    std::vector<Move> moves(4096);
    for (Move& m : moves)
        m = {{EXTENT * random.Float(), EXTENT * random.Float()},
             {1000 * random.Float() - 500, 1000 * random.Float() - 500},
             60 * random.Float()};
    std::vector<float> ours(moves.size()), theirs(moves.size());
    auto query = [&] {
        for (size_t i = 0; i < moves.size(); ++i) {
            // The circle that was hit is not checked; only the returned time is compared.
            MathVec2 centre;
            float radius;
            ours[i] = PathQueryObstacle(path, rect, moves[i].p, moves[i].v, moves[i].agent, bounds, &centre, &radius);
        }
    };
    auto brute = [&] {
        for (size_t i = 0; i < moves.size(); ++i)
            theirs[i] = FirstHit(plain, moves[i].p, moves[i].v, moves[i].agent);
    };
    // The grid answers as the plain loop, or later where the first cell
    // with a hit (or the map's edge) decides.
    auto same = [&] {
        size_t equal = 0;
        for (size_t i = 0; i < moves.size(); ++i) {
            // Exact equality is meant: two misses, both infinity, count as equal as well. An
            // answer earlier than the plain loop's fails at once.
            if (ours[i] == theirs[i])
                ++equal;
            else if (ours[i] < theirs[i])
                return false;
        }
        // At least 95 percent must agree, in whole numbers: of 4096 moves 3892 have to be equal,
        // and up to 204 may be later.
        return equal * 20 >= moves.size() * 19;
    };
    BenchCompare("groundcover: PathQueryObstacle, 2,000 circles", "plain first-hit loop over all circles",
                 BenchPerItem("ns/query", (double)moves.size(), 1e9), query, brute, same);
    // The zones go before the terrain they were attached to.
    PathDestroy(path);
    ZonesDestroy(zones);
    TerrainDestroy(terrain);
}
