// The height of the ground at a point, over the height samples (ground
// cover places its props on it; the altitude under a disc is
// terrainalt.cpp's, normals and the dark test terrainquerygeo.cpp's): the
// ground is the surface of the two triangles of each 96-unit square, cut
// along the diagonal from its sample
// (i + 1, j) to (i, j + 1) (sample (i, j) lies at (x0 + 96 i, y1 - 96 j)).
// Every step is single precision in a fixed
// order, so planar ground gives the same answers everywhere.
#include "engine/map/terrain/terrainquery.h"

#include <cmath>

#include "base/os/oserr.h"
#include "engine/map/terrain/terrain_int.h"

namespace {

struct Cell {
    uint32_t i, j;
    float fx, fy;  // position inside the square, 0..1
};

Cell Locate(const Terrain* terrain, float x, float y) {
    float u = (x - terrain->rect.x0) / XY_DIST;
    float v = (terrain->rect.y1 - y) / XY_DIST;
    const float maxU = (float)terrain->dims.x, maxV = (float)terrain->dims.y;
    // NaN falls to the first sample.
    u = u > 0 ? (u < maxU ? u : maxU) : 0;
    v = v > 0 ? (v < maxV ? v : maxV) : 0;
    Cell c;
    c.i = (uint32_t)std::floor(u);
    c.j = (uint32_t)std::floor(v);
    if (c.i >= terrain->dims.x)
        c.i = terrain->dims.x - 1;
    if (c.j >= terrain->dims.y)
        c.j = terrain->dims.y - 1;
    c.fx = u - (float)c.i;
    c.fy = v - (float)c.j;
    return c;
}

}  // namespace

float TerrainQueryPointAltitude(Terrain* terrain, float x, float y) {
    ASSERT_TEXT(terrain, "terrain");
    const Cell c = Locate(terrain, x, y);
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    if (c.fx + c.fy <= 1.0f) {
        const float h00 = h.At(c.i, c.j);
        const float dx = h.At(c.i + 1, c.j) - h00;
        const float dy = h.At(c.i, c.j + 1) - h00;
        const float sx = dx * c.fx;
        const float sy = dy * c.fy;
        return h00 + sx + sy;
    }
    const float h11 = h.At(c.i + 1, c.j + 1);
    const float dx = h.At(c.i, c.j + 1) - h11;
    const float dy = h.At(c.i + 1, c.j) - h11;
    const float sx = dx * (1.0f - c.fx);
    const float sy = dy * (1.0f - c.fy);
    return h11 + sx + sy;
}
