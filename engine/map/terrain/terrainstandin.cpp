// The parts of the terrain that are still to come: lighting and preferences
// record their calls (engine/map/mapstandin.h); the level of detail, the
// chunk geometry and the texturing that the build tasks drive charge their
// steps' costs and make the least that lets a chunk draw: a geoset of the
// chunk's 1089 vertices cut into its two root triangles, and a material of
// one colour.
#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terraintables.h"

namespace {

int32_t s_prefs[3] = {0, 2, 3};

}  // namespace

void TerrainSetLighting(Terrain*, const EnvLight*, const MathVec3&) {
    MapStandInRecord("TerrainSetLighting()");
}

int32_t TerrainGetPref(uint32_t pref) {
    return pref < 3 ? s_prefs[pref] : 0;
}

void TerrainSetPref(uint32_t pref, int32_t value) {
    MapStandInRecord("TerrainSetPref(%u, %d)", pref, value);
    if (pref < 3)
        s_prefs[pref] = value;
}

void TerrainApplyPrefs(Terrain*) {
    MapStandInRecord("TerrainApplyPrefs()");
}

void TerrainSetLodScale(Terrain* terrain, float scale) {
    MapStandInRecord("TerrainSetLodScale(%s, %g)", terrain ? "terrain" : "null", scale);
}

// ---------------------------------------------------------------------------
// Level of detail: every chunk stays in band 0 with one box.

uint32_t TerrainLodSelectBand(Terrain*, TerrainChunk* chunk) {
    chunk->band = 0;
    return 0;
}

uint32_t TerrainLodLeafCount(const TerrainChunk*) {
    return 1;
}

void TerrainLodPredecimate(Terrain* terrain, TerrainChunk* chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_NOT_READY | CHUNK_FLAG_FORCE_CHANGE)) {
        chunk->flags &= ~CHUNK_FLAG_FORCE_CHANGE;
        terrain->work->update.refineList.Add({chunk->coord.x, chunk->coord.y});
    }
}

void TerrainLodTriangulate(Terrain* terrain, TerrainChunk* chunk) {
    chunk->flags &= ~CHUNK_FLAG_NOT_READY;
    chunk->triangleCount = 2;
    // The right and bottom edges meet the neighbours built so far.
    for (uint32_t d : {1u, 3u}) {
        if (chunk->neighbours[d])
            terrain->work->update.stitchList.Add({chunk->coord.x, chunk->coord.y, d});
    }
}

void TerrainLodMatchEdge(Terrain*, TerrainChunk*, uint32_t) {}

void TerrainLodBuildModel(Terrain*, TerrainChunk* chunk) {
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
}

// ---------------------------------------------------------------------------
// Geometry.

void TerrainGeoBuildVertices(Terrain* terrain, TerrainChunk* chunk) {
    TerrainUpdateState* u = &terrain->work->update;
    float* out = u->lodVertices.Ptr();
    const TerrainBlockField<float>& heights = terrain->mapMgr.heights;
    for (uint32_t v = 0; v < TRN_VERTICES; ++v) {
        const TrnPoint p = g_trnTables.vertexPos[v];
        float* vertex = out + 8 * v;
        vertex[0] = chunk->originX + XY_DIST * (float)p.x;
        vertex[1] = chunk->originY - XY_DIST * (float)p.y;
        vertex[2] = heights.At(CHUNK_SIZE * chunk->coord.x + p.x, CHUNK_SIZE * chunk->coord.y + p.y);
        vertex[3] = (float)p.x / CHUNK_SIZE;
        vertex[4] = (float)p.y / CHUNK_SIZE;
        vertex[5] = vertex[6] = vertex[7] = 0.0f;
    }
    u->lodVerticesX = (int32_t)chunk->coord.x;
    u->lodVerticesY = (int32_t)chunk->coord.y;
}

void TerrainGeoComputeBoxErrors(Terrain*, TerrainChunk* chunk) {
    memset(chunk->m_peakField, 0, CHUNK_PEAK_BYTES);
}

HGrGeoset TerrainGeoMakeGeoset(Terrain* terrain, TerrainChunk*) {
    const float* lod = terrain->work->update.lodVertices.Ptr();
    static float vertices[TRN_VERTICES * 5];
    for (uint32_t v = 0; v < TRN_VERTICES; ++v)
        for (uint32_t k = 0; k < 5; ++k)
            vertices[5 * v + k] = lod[8 * v + k];
    uint16_t indices[6];
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            indices[3 * t + k] = (uint16_t)g_trnTables.triVertex[t][k];
    return GrGeosetCreate(TRN_VERTICES, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
}

void TerrainGeoInstall(Terrain*, TerrainChunk* chunk) {
    if (chunk->pendingGeoset) {
        HandleCloseSafe(chunk->geoset);
        chunk->geoset = chunk->pendingGeoset;
        chunk->pendingGeoset = nullptr;
    }
    if (chunk->pendingMaterial) {
        HandleCloseSafe(chunk->material);
        chunk->material = chunk->pendingMaterial;
        chunk->pendingMaterial = nullptr;
    }
    chunk->flags &= ~CHUNK_FLAG_REBUILD_GEOMETRY;
    if (!chunk->geoset || !chunk->material)
        return;
    HandleCloseSafe(chunk->model);
    chunk->model = GrModelCreate(1, &chunk->geoset, &chunk->material, nullptr, nullptr);
}

void TerrainGeoUpdateOverlay(Terrain*, TerrainChunk*) {}

// ---------------------------------------------------------------------------
// Texturing: phases 1-4 charge the shadow, light-map and two blending steps.

void TerrainTexStartChunk(Terrain*, TerrainChunk*) {}

void TerrainTexAbortChunk(Terrain*) {}

bool TerrainTexStep(Terrain*, TerrainTask* task, TerrainAllowance* allowance) {
    static const uint32_t COSTS[5] = {0, 300, 1000, 1000, 265};
    ASSERT_TEXT(task, "task");
    const uint32_t cost = COSTS[task->phase];
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    ++task->phase;
    task->step = 0;
    return true;
}

bool TerrainTexFinish(Terrain*, TerrainChunk* chunk) {
    const GrColor colour = {0xFF808080u};
    HGrMaterial material = GrBuildMaterialColor(&colour, 0, 0);
    TerrainChunkSetPendingMaterial(chunk, material);
    HandleCloseSafe(material);
    return true;
}
