// The route search beside Detour (Debian librecast-dev), both compiled for
// the host, on the generated maze of about 61,000 trapezoids with 12 bridges
// (tools/content/gen_pathmaze.py maze_large; VH_BENCH_MAPS names its folder). Recast
// builds the navmesh from the maze's walkable polygons: every trapezoid of
// every path map as two triangles on one level (the bridges lie over the
// obstacles they span), rasterised at 8-unit cells with no agent radius.
// The same 10,000 pairs of ground points as the Windows benchmark
// (bench/bench_pathroute.cpp): PathQueryRoute at the limits 25, 525 and 5000
// and without a limit, beside dtNavMeshQuery::findPath followed by
// findStraightPath (Detour has no route limit: it searches to the goal).
// Figures are per query, median and 99th percentile, with the nodes each
// expands. Detour is a yardstick linked into this program only.
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_pathdata.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathroute.h"

// No map is loaded in this program: the walk takes its rect from the path
// object (IPathSetWalkRect).
MapData* MapGetData() {
    return nullptr;
}

namespace {

using NativeClock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty vector, just like an empty file; the benchmark
// treats both as missing.
std::vector<uint8_t> NativeReadFile(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

// Sorts its own copy, so the caller's order is kept. The index is p times the count, cut to the
// last element: with 10,000 values and p = 0.99 it is 9900, counted from 0. An empty vector gives
// 0.
double NativePercentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

constexpr float CELL = 8.0f;

// The navmesh of every trapezoid of every map: Recast's y is up, the map's
// (x, y) are Recast's (x, z).
dtNavMesh* BuildNavMesh(const PathStaticData* data, float x0, float y0, float x1, float y1, double* seconds) {
    const NativeClock::time_point begin = NativeClock::now();
    std::vector<float> verts;
    std::vector<int> tris;
    for (uint32_t m = 0; m < data->map.Count(); ++m)
        for (uint32_t i = 0; i < data->map[m].trapezoidCount; ++i) {
            const PathTrapezoid& t = data->map[m].trapezoids[i];
            // Must be taken before the corners are appended, since it is the index of the first of
            // them. Neighbouring trapezoids share no vertices; rasterising joins them in the grid.
            const int base = (int)verts.size() / 3;
            const float corners[4][2] = {{t.bottom.xLeft, t.bottom.y},
                                         {t.bottom.xRight, t.bottom.y},
                                         {t.top.xRight, t.top.y},
                                         {t.top.xLeft, t.top.y}};
            for (const auto& c : corners)
                verts.insert(verts.end(), {c[0], 0.0f, c[1]});
            // Counter-clockwise seen from above in Recast's frame (y up, z
            // the map's y): the map's clockwise order.
            tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    rcConfig cfg = {};
    cfg.cs = CELL;
    cfg.ch = 1.0f;
    cfg.walkableSlopeAngle = 45.0f;
    // Height and climb are counted in cells of cfg.ch. With ch at 1.0 they equal the 2.0 and 1.0
    // units given to Detour below, so a change of ch has to be carried through to those values.
    cfg.walkableHeight = 2;
    cfg.walkableClimb = 1;
    cfg.walkableRadius = 0;
    // Zero means that long contour edges are not split further.
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 0;
    // An area in cells: regions below 400 cells, or 400 * 64 = 25,600 square units, are merged
    // with a neighbour where possible. The zero above keeps even tiny separate regions.
    cfg.mergeRegionArea = 400;
    // Six is the most vertices per polygon that Detour accepts; dtCreateNavMeshData fails with
    // more.
    cfg.maxVertsPerPoly = 6;
    // One cell of margin surrounds the ground rect, and the range from -1 to 4 encloses the ground
    // at height 0.
    const float bmin[3] = {x0 - CELL, -1.0f, y0 - CELL}, bmax[3] = {x1 + CELL, 4.0f, y1 + CELL};
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // False turns off Recast's logging and timers.
    rcContext ctx(false);
    rcHeightfield* solid = rcAllocHeightfield();
    // The triangles are marked walkable directly, with no test of their slope.
    std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
    // From here on ok joins the stages with &&, so the first failure skips the later ones, each of
    // which needs its predecessor's output. The objects are still allocated and are freed at the
    // end either way.
    bool ok = rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
              rcRasterizeTriangles(&ctx, verts.data(), (int)verts.size() / 3, tris.data(), areas.data(),
                                   (int)areas.size(), *solid, cfg.walkableClimb);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    // The distance field has to exist before rcBuildRegions, which grows its regions from it.
    ok = ok && rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
         rcBuildDistanceField(&ctx, *chf) &&
         rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    ok = ok && rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
         rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
    dtNavMesh* nav = nullptr;
    if (ok) {
        // rcBuildPolyMesh leaves the flags at 0, and a default dtQueryFilter passes only polygons
        // with some flag set. Without this loop, no polygon could be found or crossed.
        for (int i = 0; i < pmesh->npolys; ++i)
            pmesh->flags[i] = 1;
        dtNavMeshCreateParams params = {};
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        // The ground is level: no detail mesh (Detour makes one from the
        // polygons).
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 1.0f;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        // The bounding volume tree lets findNearestPoly look up polygons without testing the whole
        // tile.
        params.buildBvTree = true;
        unsigned char* navData = nullptr;
        int navDataSize = 0;
        if (dtCreateNavMeshData(&params, &navData, &navDataSize)) {
            nav = dtAllocNavMesh();
            // With DT_TILE_FREE_DATA, a successful init hands navData to the mesh, and
            // dtFreeNavMesh releases it later.
            if (!nav || dtStatusFailed(nav->init(navData, navDataSize, DT_TILE_FREE_DATA))) {
                dtFreeNavMesh(nav);
                nav = nullptr;
            }
        }
        BenchReport("path native: Detour polygons of the maze", pmesh->npolys, "");
        BenchReport("path native: Detour vertices of the maze", pmesh->nverts, "");
    }
    // params points into pmesh, so it can be freed only now that dtCreateNavMeshData has copied
    // what it needs.
    rcFreePolyMesh(pmesh);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(solid);
    *seconds = std::chrono::duration<double>(NativeClock::now() - begin).count();
    // Null if a stage failed; otherwise the caller owns the mesh and must release it with
    // dtFreeNavMesh.
    return nav;
}

}  // namespace

BENCH(path_native) {
    const char* folder = std::getenv("VH_BENCH_MAPS");
    // Without the variable, the file is looked for in the current directory.
    const std::vector<uint8_t> chunk = NativeReadFile(std::string(folder ? folder : ".") + "/maze_large.chunk");
    const uint32_t guid[4] = {};
    PathState* path = chunk.empty() ? nullptr : PathImportData(guid, chunk.data(), (uint32_t)chunk.size(), nullptr);
    if (!path) {
        BenchReport("path native: maze_large.chunk missing (VH_BENCH_MAPS)", 0, "", false);
        return;
    }
    const PathStaticData* data = path->staticData;
    float rect[4];
    // Left, lower, right and upper bounds, in the order BuildNavMesh takes them, so both searches
    // cover the same ground.
    BenchPathGroundRect(path, rect);
    IPathSetWalkRect(path, rect);
    BenchReport("path native: trapezoids of the maze", data->trapezoidTotal, "");
    // The Windows benchmark's pairs.
    std::vector<PathPoint> starts, goals;
    BenchPathPairs(path, rect, &starts, &goals);

    PathPoint out[64];
    // The value 1e7 stands for no limit. The label is picked further down by thresholds, so
    // another limit here needs its own label there.
    for (const float limit : {25.0f, 525.0f, 5000.0f, 1e7f}) {
        std::vector<double> times, nodes;
        uint32_t reached = 0;
        // The figures are cleared at the start of each pass, so only the second is reported; the
        // first warms the caches.
        for (int pass = 0; pass < 2; ++pass) {
            times.clear(), nodes.clear();
            reached = 0;
            for (size_t i = 0; i < starts.size(); ++i) {
                uint32_t count = 0;
                const NativeClock::time_point a = NativeClock::now();
                PathQueryRoute(path, starts[i], goals[i], limit, 64, &count, out);
                const NativeClock::time_point b = NativeClock::now();
                times.push_back(std::chrono::duration<double, std::micro>(b - a).count());
                // Read after the second clock reading, so it costs no measured time, and before
                // the next query replaces it.
                nodes.push_back(IPathRouteExpanded(path));
                // The test of count comes first because count - 1 would wrap at 0. The goal counts
                // as reached only if the last point equals it exactly, so a route that stops short
                // is left out.
                reached += count && out[count - 1].x == goals[i].x && out[count - 1].y == goals[i].y;
            }
        }
        const char* l = limit > 1e6f ? "none" : limit > 1000.0f ? "5000" : limit > 100.0f ? "525" : "25";
        const double p99 = NativePercentile(times, 0.99);
        BenchPathReport("path native: PathQueryRoute limit %s p50", l, NativePercentile(times, 0.5), "us");
        // The goal of 1000 us binds the limited searches; without a limit the condition holds
        // whatever the time.
        BenchPathReport("path native: PathQueryRoute limit %s p99 (goal <= 1000 us)", l, p99, "us",
                        limit > 1e6f || p99 <= 1000.0);
        BenchPathReport("path native: PathQueryRoute limit %s nodes expanded p99", l, NativePercentile(nodes, 0.99), "");
        BenchPathReport("path native: PathQueryRoute limit %s goals reached", l, reached, "of 10000");
    }

    double buildSeconds = 0;
    dtNavMesh* nav = BuildNavMesh(data, rect[0], rect[1], rect[2], rect[3], &buildSeconds);
    BenchReport("path native: Recast navmesh build", buildSeconds * 1e3, "ms", nav != nullptr);
    if (nav) {
        dtNavMeshQuery* query = dtAllocNavMeshQuery();
        // The pool bounds how many nodes a search can open. When it runs out, findPath returns a
        // partial path.
        query->init(nav, 65535);
        dtQueryFilter filter;
        // Half sizes of the search box: 16 units each way on the ground and 4 in height. This
        // still finds a polygon when the coarse grid or the simplified outline has left a point
        // just outside the mesh.
        const float extents[3] = {CELL * 2, 4.0f, CELL * 2};
        std::vector<double> times, nodes;
        uint32_t located = 0, reached = 0;
        dtPolyRef polys[4096];
        float straight[64 * 3];
        for (int pass = 0; pass < 2; ++pass) {
            times.clear(), nodes.clear();
            located = reached = 0;
            for (size_t i = 0; i < starts.size(); ++i) {
                // The map's y goes into Recast's z, with the height at 0, as in BuildNavMesh.
                const float s[3] = {starts[i].x, 0.0f, starts[i].y}, g[3] = {goals[i].x, 0.0f, goals[i].y};
                dtPolyRef sRef = 0, gRef = 0;
                float sNear[3], gNear[3];
                query->findNearestPoly(s, extents, &filter, &sRef, sNear);
                query->findNearestPoly(g, extents, &filter, &gRef, gNear);
                // Such a pair adds no time, so the percentiles cover only the pairs counted in
                // located. The lookups themselves lie outside the timed part.
                if (!sRef || !gRef)
                    continue;
                ++located;
                int polyCount = 0, straightCount = 0;
                const NativeClock::time_point a = NativeClock::now();
                query->findPath(sRef, gRef, sNear, gNear, &filter, polys, &polyCount, 4096);
                if (polyCount) {
                    float end[3];
                    rcVcopy(end, gNear);
                    // If the goal was not reached, the path ends at another polygon. The end point
                    // is then moved to the nearest point on that polygon, so that findStraightPath
                    // gets a target inside its corridor.
                    if (polys[polyCount - 1] != gRef)
                        query->closestPointOnPoly(polys[polyCount - 1], gNear, end, nullptr);
                    query->findStraightPath(sNear, end, polys, polyCount, straight, nullptr, nullptr,
                                            &straightCount, 64);
                }
                const NativeClock::time_point b = NativeClock::now();
                times.push_back(std::chrono::duration<double, std::micro>(b - a).count());
                // This is the number of polygons along the route, not of nodes expanded, so it
                // does not compare directly with the figure for PathQueryRoute.
                nodes.push_back(polyCount);
                reached += polyCount && polys[polyCount - 1] == gRef;
            }
        }
        BenchReport("path native: Detour findPath + findStraightPath p50", NativePercentile(times, 0.5), "us");
        BenchReport("path native: Detour findPath + findStraightPath p99", NativePercentile(times, 0.99), "us");
        BenchReport("path native: Detour polygons on the route p99", NativePercentile(nodes, 0.99), "");
        BenchReport("path native: Detour pairs located on the navmesh", located, "of 10000");
        BenchReport("path native: Detour goals reached", reached, "of 10000");
        // The query refers to the mesh, so it is freed first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
    }
    // Comes last because data points into this object and BuildNavMesh still reads it.
    PathDestroy(path);
}
