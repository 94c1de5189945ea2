// The parts of the terrain that are still to come: lighting and preferences
// record their calls (engine/map/mapstandin.h); the texturing that the build
// tasks drive charges its steps' costs and makes the chunk's material without
// a light map.
#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain_int.h"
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

// A near chunk is drawn with the three tile layers of the atlas (the light
// map comes later); a far chunk with one colour until its low-resolution
// texture exists.
bool TerrainTexFinish(Terrain* terrain, TerrainChunk* chunk) {
    HGrTexture atlas = terrain->tex.atlas.texture;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) && atlas) {
        const uint32_t word = TerrainGetPref(2) < 3 ? 0x180u : 0x2180u;
        const HGrTexture textures[3] = {atlas, atlas, atlas};
        const uint32_t ops[3] = {0, 7, 7};
        const uint32_t words[3] = {word | 0x62, word | 0x62, word | 0x62};
        const int32_t sets[3] = {0, 1, 2};
        HGrMaterial material = GrMaterialCreate(3, textures, ops, words, sets, nullptr, 0, 1);
        TerrainChunkSetPendingMaterial(chunk, material);
        HandleCloseSafe(material);
        return true;
    }
    const GrColor colour = {0xFF808080u};
    HGrMaterial material = GrBuildMaterialColor(&colour, 0, 0);
    TerrainChunkSetPendingMaterial(chunk, material);
    HandleCloseSafe(material);
    return true;
}
