// Native route benchmark: PathQueryRoute on the generated 61,000-trapezoid
// maze (tools/gen_pathmaze.py maze_large) beside Detour's
// dtNavMeshQuery::findPath and findStraightPath (Debian librecast-dev, a
// yardstick linked into this program only) on a navigation mesh that Recast
// builds from the same map's walkable trapezoids (two triangles each, laid
// in Recast's x-z plane). The same 10,000 pairs of ground points as the Wine
// benchmark (bench_pathroute.cpp), each side timed per query; Detour has no
// route limit, so its figures stand beside each of ours.
// Argument: the maze's chunk file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>
#include <recastnavigation/Recast.h>

#include "engine/map/mapdata.h"
#include "engine/map/path/pathroute.h"

// No map is loaded in this program: the walk's map rect comes from
// IPathSetWalkRect.
MapData* MapGetData() {
    return nullptr;
}

namespace {

using Clock = std::chrono::steady_clock;

// Takes the values by copy, so the caller's order survives the sort. The rank is p times the
// count, cut to a whole index: of 10,000 values, 0.5 picks index 5000 and 0.99 index 9900. The
// upper bound matters when p is 1. The list must hold at least one value, because size() - 1 wraps
// on an empty one.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

// A file that cannot be opened gives an empty vector, which main reports the same way as a chunk
// that does not import.
std::vector<uint8_t> ReadAll(const char* name) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(name, "rb")) {
        uint8_t block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof(block), f)) > 0)
            out.insert(out.end(), block, block + n);
        std::fclose(f);
    }
    return out;
}

// The navigation mesh of the ground map's trapezoids.
dtNavMesh* BuildNavMesh(const PathMap& ground, float x0, float y0, float x1, float y1) {
    std::vector<float> verts;
    std::vector<int> tris;
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        // Vertices are three floats each and are not shared between trapezoids, so trapezoid i
        // starts at vertex 4 * i; the third one (i = 2) uses indices 8 to 11.
        const int base = (int)verts.size() / 3;
        // Corners run from the lower left around to the upper left; the two triangles below depend
        // on this order for their winding.
        const float corners[4][2] = {
            {t.bottom.xLeft, t.bottom.y}, {t.bottom.xRight, t.bottom.y}, {t.top.xRight, t.top.y}, {t.top.xLeft, t.top.y}};
        for (const auto& c : corners)
            verts.insert(verts.end(), {c[0], 0.0f, c[1]});
        // Recast's up is +y: with z = our y, counter-clockwise in (x, y)
        // faces down, so the triangles run the other way.
        tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    rcConfig cfg = {};
    // One grid cell is 8 map units wide and one height step is 1 unit. The limits handed to the
    // region and contour steps below count cells, not map units.
    cfg.cs = 8.0f;
    cfg.ch = 1.0f;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = 2;
    cfg.walkableClimb = 1;
    // No erosion step runs below either, so the mesh is not pulled back from the walls by an
    // agent's radius.
    cfg.walkableRadius = 0;
    // In cells: 96 * 8 gives border edges of at most 768 map units before they are split.
    cfg.maxEdgeLen = 96;
    cfg.maxSimplificationError = 1.0f;
    // In cells as well: an isolated region under 4 cells (256 square units) is dropped, and
    // regions under 20 cells are merged into a neighbour where possible.
    cfg.minRegionArea = 4;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 48;
    cfg.detailSampleMaxError = 1;
    // All vertices lie at height 0, so the box runs from -1 to 10 to keep that plane inside the
    // heightfield.
    const float bmin[3] = {x0, -1, y0}, bmax[3] = {x1, 10, y1};
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // False turns off Recast's logging and its timers.
    rcContext ctx(false);
    rcHeightfield* hf = rcAllocHeightfield();
    const int nverts = (int)verts.size() / 3, ntris = (int)tris.size() / 3;
    // Area 0 is Recast's unwalkable value. Only triangles that face up within the slope limit are
    // marked walkable below, which is why the winding above matters: a triangle facing down would
    // keep 0 and leave a hole.
    std::vector<unsigned char> areas(ntris, 0);
    if (!rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return nullptr;
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *hf, cfg.walkableClimb))
        return nullptr;
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    // The order is fixed: regions grow from the distance field, and that is computed on the
    // compact heightfield. The 0 is the border size, as the whole map is a single tile.
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) ||
        !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return nullptr;
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) ||
        !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return nullptr;
    std::printf("Recast: %d x %d cells, %d contours, %d polygons, %d vertices\n", cfg.width, cfg.height,
                cset->nconts, pmesh->npolys, pmesh->nverts);
    if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return nullptr;
    // The query's default filter accepts a polygon only if it has at least one flag bit set; with
    // flags left at 0, no point would be located and no path found.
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
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // Detour takes these in world units, whereas the Recast settings count height steps; the
    // numbers agree only because ch is 1. A change of cfg.ch must be carried over here.
    params.walkableHeight = 2;
    params.walkableRadius = 0;
    params.walkableClimb = 1;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size))
        return nullptr;
    std::printf("Recast: %d polygons, %d vertices from %d trapezoids\n", pmesh->npolys, pmesh->nverts,
                ground.trapezoidCount);
    dtNavMesh* mesh = dtAllocNavMesh();
    // The flag hands the tile data to the mesh, which frees it in dtFreeNavMesh; it must not be
    // freed here as well.
    if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA)))
        return nullptr;
    // dtCreateNavMeshData copied what it needs into the tile data, so the Recast stages can go
    // before the mesh is used.
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s maze_large.chunk\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> chunk = ReadAll(argv[1]);
    const uint32_t guid[4] = {};
    PathState* path = chunk.empty() ? nullptr : PathImportData(guid, chunk.data(), (uint32_t)chunk.size(), nullptr);
    if (!path) {
        std::fprintf(stderr, "%s: not a path chunk\n", argv[1]);
        return 1;
    }
    const PathMap& ground = path->staticData->map[0];
    // Inverted start values, so the first trapezoid replaces all four bounds.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        x0 = std::min(x0, t.bottom.xLeft), x1 = std::max(x1, t.bottom.xRight);
        y0 = std::min(y0, t.bottom.y), y1 = std::max(y1, t.top.y);
    }
    const float rect[4] = {x0, y0, x1, y1};
    IPathSetWalkRect(path, rect);

    // The same pairs as bench_pathroute.cpp.
    std::vector<PathPoint> starts, goals;
    // The fixed seed makes every run draw the same points; changing it, the generator or the order
    // of draws changes the pairs.
    uint32_t state = 2024;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits and keeps 24, which a float holds exactly, so the result is at
        // least 0 and stays below 1.
        return (float)(state >> 8) / (float)(1u << 24);
    };
    while (starts.size() < 10000) {
        // A braced list is evaluated left to right, so x takes the first draw and y the second. A
        // point off the walkable ground is dropped, but its two draws are spent.
        PathPoint p = {x0 + next() * (x1 - x0), y0 + next() * (y1 - y0), 0, nullptr};
        if (!FindTrapezoid(path, p))
            continue;
        (starts.size() == goals.size() ? starts : goals).push_back(p);
    }
    // Accepted points alternate between start and goal, so the loop above ends on the 10,000th
    // start with 9,999 goals; this one supplies the last goal.
    while (goals.size() < starts.size()) {
        PathPoint p = {x0 + next() * (x1 - x0), y0 + next() * (y1 - y0), 0, nullptr};
        if (FindTrapezoid(path, p))
            goals.push_back(p);
    }

    dtNavMesh* mesh = BuildNavMesh(ground, x0, y0, x1, y1);
    if (!mesh) {
        std::fprintf(stderr, "Recast could not build the navigation mesh\n");
        return 1;
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    // Detour indexes its nodes with 16 bits, which makes 65535 the largest pool it accepts.
    query->init(mesh, 65535);
    dtQueryFilter filter;
    // Half sizes: the search box reaches 4 units, half a grid cell, to each side of the point. A
    // point with no polygon in that box gets reference 0.
    const float extents[3] = {4, 4, 4};
    std::vector<dtPolyRef> polys(8192);
    std::vector<float> straight(3 * 256);

    std::vector<double> theirs, theirNodes;
    uint32_t theirReached = 0, located = 0;
    // The first pass warms the caches; its figures are cleared, so only the second pass is
    // reported.
    for (int pass = 0; pass < 2; ++pass) {
        theirs.clear(), theirNodes.clear();
        theirReached = located = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            const float s[3] = {starts[i].x, 0, starts[i].y}, g[3] = {goals[i].x, 0, goals[i].y};
            // The timed span covers locating both ends as well as the search and the corner
            // points.
            const Clock::time_point a = Clock::now();
            dtPolyRef sRef = 0, gRef = 0;
            float sp[3], gp[3];
            query->findNearestPoly(s, extents, &filter, &sRef, sp);
            query->findNearestPoly(g, extents, &filter, &gRef, gp);
            int n = 0, m = 0;
            dtStatus status = 0;
            // A pair with an end off the mesh skips the search but still adds a time, so the
            // percentiles cover all 10,000 pairs.
            if (sRef && gRef) {
                status = query->findPath(sRef, gRef, sp, gp, &filter, polys.data(), &n, (int)polys.size());
                if (n)
                    query->findStraightPath(sp, gp, polys.data(), n, straight.data(), nullptr, nullptr, &m, 256);
            }
            const Clock::time_point b = Clock::now();
            theirs.push_back(std::chrono::duration<double, std::micro>(b - a).count());
            theirNodes.push_back(query->getNodePool()->getNodeCount());
            located += sRef && gRef;
            // Detour also returns a path when it only got near the goal, so the last polygon must
            // be the goal's and the partial bit clear. Testing n first keeps the index valid for
            // an empty path.
            theirReached += n && polys[n - 1] == gRef && !(status & DT_PARTIAL_RESULT);
        }
    }
    std::printf("Detour findNearestPoly + findPath + findStraightPath: p50 %.1f us, p99 %.1f us; nodes p50 %.0f, "
                "p99 %.0f; both ends on the mesh %u, goal reached %u of %zu\n",
                Percentile(theirs, 0.5), Percentile(theirs, 0.99), Percentile(theirNodes, 0.5),
                Percentile(theirNodes, 0.99), located, theirReached, starts.size());

    PathPoint out[64];
    for (const float limit : {25.0f, 525.0f, 5000.0f}) {
        std::vector<double> ours, nodes;
        uint32_t reached = 0;
        for (int pass = 0; pass < 2; ++pass) {
            ours.clear(), nodes.clear();
            reached = 0;
            for (size_t i = 0; i < starts.size(); ++i) {
                // Reset for each query, so a count from the previous pair cannot be taken for this
                // one.
                uint32_t count = 0;
                const Clock::time_point a = Clock::now();
                PathQueryRoute(path, starts[i], goals[i], limit, 64, &count, out);
                const Clock::time_point b = Clock::now();
                ours.push_back(std::chrono::duration<double, std::micro>(b - a).count());
                // Read after the clock has stopped, so that it adds nothing to the measured time.
                nodes.push_back(IPathRouteExpanded(path));
                // Compares coordinates exactly: a route that ends short of the goal is not
                // counted. An empty route stops at the count test, before count - 1 could wrap.
                reached += count && out[count - 1].x == goals[i].x && out[count - 1].y == goals[i].y;
            }
        }
        std::printf("PathQueryRoute limit %5.0f: p50 %.1f us, p99 %.1f us; nodes expanded p50 %.0f, p99 %.0f; "
                    "goal reached %u of %zu\n",
                    limit, Percentile(ours, 0.5), Percentile(ours, 0.99), Percentile(nodes, 0.5),
                    Percentile(nodes, 0.99), reached, starts.size());
    }
    // The query refers to the mesh, so it goes first; the path state goes last because ground
    // refers into it.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    PathDestroy(path);
    return 0;
}
