// Chunk geometry and installation: the vertex data of a chunk in its LOD form
// (33 x 33 shared vertices in the coarse-to-fine order) or its full-detail
// form (four vertices per cell), the geosets made from them, installation of
// new geosets, materials and index lists into the chunk's model, and the
// debug overlay that marks chunk borders. Also the steps of the build and
// decimation tasks that the update drives.
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"

namespace {

// Goes with the 8-float vertices of ChunkBuildLodVertices, as FULL_FORMAT goes with the
// FULL_FLOATS layout; a change to either layout needs its format changed too.
constexpr uint32_t LOD_FORMAT = 0x105;
constexpr uint32_t FULL_FORMAT = 0xF05;
// 32 x 32 cells with four vertices of their own make 1024 * 4 = 4096, and six indices a cell make
// the 6144 of FULL_INDICES.
constexpr uint32_t FULL_VERTICES = 4096;
constexpr uint32_t FULL_FLOATS = 14;
constexpr uint32_t FULL_INDICES = 6144;

// Maps grid steps 0 to 32 onto 1/2048 to 2047/2048, which keeps the chunk's edge vertices just
// inside 0 to 1. Step 16 gives 1/2048 + 1023/2048 = 0.5.
float Ramp(uint32_t i) {
    return 1.0f / 2048 + ((float)i / 32) * (2046.0f / 2048);
}

// True when both flags are set or both are clear, so two LOD parts match as well as two
// full-detail ones.
bool SameForm(const TerrainChunk* chunk, uint32_t a, uint32_t b) {
    return chunk->FlagTest(a) == chunk->FlagTest(b);
}

// One ridge of 32 segments along a chunk line: row `line` when `alongRow`,
// else column `line`.
void AddRidge(Terrain* terrain, const TerrainChunk* chunk, bool alongRow, uint32_t line, TArray<float>* vertices,
              TArray<uint16_t>* indices) {
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    const uint32_t gx = CHUNK_SIZE * chunk->coord.x, gy = CHUNK_SIZE * chunk->coord.y;
    auto point = [&](uint32_t k, float across, float lift, float* out) {
        const uint32_t col = alongRow ? k : line, row = alongRow ? line : k;
        out[0] = chunk->originX + XY_DIST * (float)col + (alongRow ? 0.0f : across);
        out[1] = chunk->originY - XY_DIST * (float)row + (alongRow ? across : 0.0f);
        out[2] = h.At(gx + col, gy + row) + lift;
    };
    for (uint32_t k = 0; k < CHUNK_SIZE; ++k) {
        // Taken before the six vertices are added, so a second ridge can share the arrays: one
        // ridge adds 32 * 6 = 192 vertices and the next starts at index 192.
        const uint16_t base = (uint16_t)(vertices->Count() / 3);
        float v[6][3];
        point(k, 0.0f, 0.0f, v[0]);
        point(k + 1, 0.0f, 0.0f, v[1]);
        point(k, 12.0f, -50.0f, v[2]);
        point(k + 1, 12.0f, -50.0f, v[3]);
        point(k, -12.0f, -50.0f, v[4]);
        point(k + 1, -12.0f, -50.0f, v[5]);
        for (auto& p : v)
            for (float c : p)
                vertices->Add(c);
        // Two triangles join the ground line (0, 1) to the side at +12 (2, 3), two more join it to
        // the side at -12 (4, 5).
        static const uint16_t FAN[12] = {0, 2, 3, 0, 3, 1, 0, 1, 5, 0, 5, 4};
        for (uint16_t i : FAN)
            indices->Add((uint16_t)(base + i));
    }
}

HGrMaterial OverlayMaterial(uint32_t argb) {
    const GrColor colour = {argb};
    HGrTexture texture = GrBuildTextureColor(&colour);
    const uint32_t op = 7, layerFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0xC0, 0);
    HandleCloseSafe(texture);
    return material;
}

}  // namespace

// Takes the height differences across two cells against a z of -2, so the result points to
// negative z and is not of unit length. A rise of XY_DIST from the left to the right neighbour
// gives x = 1, a slope of one half. The y difference is reversed because rows grow towards smaller
// world y. On the terrain's border the centre height stands in for the absent neighbour, which
// also keeps the reads inside the field.
void TerrainVertexNormal(const Terrain* terrain, uint32_t x, uint32_t y, MathVec3* out) {
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    const TerrainDims dims = terrain->dims;
    const float c = h.At(x, y);
    const float p = x < dims.x ? h.At(x + 1, y) : c;
    const float q = x > 0 ? h.At(x - 1, y) : c;
    const float s = y > 0 ? h.At(x, y - 1) : c;
    const float t = y < dims.y ? h.At(x, y + 1) : c;
    *out = {(p - q) / XY_DIST, (s - t) / XY_DIST, -2.0f};
}

// Fills the one vertex buffer that the update state keeps for LOD chunks, and returns at once when
// it already holds this chunk. The test compares coordinates alone, so after a height change the
// stored coordinates must be reset before the same chunk is built again.
void ChunkBuildLodVertices(TerrainUpdateState* u, Terrain* terrain, TerrainDims coord) {
    if (u->lodVerticesX == (int32_t)coord.x && u->lodVerticesY == (int32_t)coord.y)
        return;
    if (u->lodVertices.Count() < 8 * TRN_VERTICES)
        u->lodVertices.SetCount(8 * TRN_VERTICES, 8 * TRN_VERTICES);
    float* out = u->lodVertices.Ptr();
    const TerrainBlockField<float>& heights = terrain->mapMgr.heights;
    for (uint32_t r = 0; r <= CHUNK_SIZE; ++r) {
        for (uint32_t i = 0; i <= CHUNK_SIZE; ++i) {
            const uint32_t gx = CHUNK_SIZE * coord.x + i, gy = CHUNK_SIZE * coord.y + r;
            // vertexGrid turns the row-by-row grid position into the vertex's number in the
            // coarse-to-fine order; the chunk's index lists have to use the same numbering.
            float* v = out + 8 * g_trnTables.vertexGrid[r * TRN_GRID + i];
            v[0] = terrain->rect.x0 + XY_DIST * (float)gx;
            v[1] = terrain->rect.y1 - XY_DIST * (float)gy;
            v[2] = heights.At(gx, gy);
            MathVec3 n;
            TerrainVertexNormal(terrain, gx, gy, &n);
            v[3] = n.x;
            v[4] = n.y;
            v[5] = n.z;
            v[6] = Ramp(i);
            v[7] = Ramp(r);
        }
    }
    u->lodVerticesX = (int32_t)coord.x;
    u->lodVerticesY = (int32_t)coord.y;
}

// Unlike the LOD form, this builds anew on each call. Any buffer still held from an earlier call
// is freed first; the new one stays with the update state until ChunkMakeGeoset hands it to a
// geoset.
void ChunkBuildFullDetailVertices(TerrainUpdateState* u, Terrain* terrain, TerrainDims coord) {
    MemFree(u->fullDetailVertices);
    u->fullDetailVertices = static_cast<float*>(MEM_ALLOC(FULL_VERTICES * FULL_FLOATS * sizeof(float), 0));
    const TerrainBlockField<float>& heights = terrain->mapMgr.heights;
    MathVec3 normals[TRN_GRID * TRN_GRID];
    for (uint32_t r = 0; r <= CHUNK_SIZE; ++r)
        for (uint32_t i = 0; i <= CHUNK_SIZE; ++i)
            TerrainVertexNormal(terrain, CHUNK_SIZE * coord.x + i, CHUNK_SIZE * coord.y + r, &normals[r * TRN_GRID + i]);
    float* v = u->fullDetailVertices;
    // Both calls receive the chunk's coordinate and must precede the cell loop:
    // TerrainTexCellLayers is given only the cell's position within the chunk.
    TerrainTexBuildCornerOrder(&terrain->tex, terrain, coord);
    TerrainTexSeedVariants(&terrain->tex, coord);
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r) {
        for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
            float* cell = v;
            for (uint32_t k = 0; k < 4; ++k, v += FULL_FLOATS) {
                // Corners run upper left, upper right, lower left, lower right. ChunkMakeGeoset's
                // index pattern relies on this order.
                const uint32_t ci = i + (k & 1), cr = r + (k >> 1);
                const uint32_t gx = CHUNK_SIZE * coord.x + ci, gy = CHUNK_SIZE * coord.y + cr;
                v[0] = terrain->rect.x0 + XY_DIST * (float)gx;
                v[1] = terrain->rect.y1 - XY_DIST * (float)gy;
                v[2] = heights.At(gx, gy);
                const MathVec3& n = normals[cr * TRN_GRID + ci];
                v[3] = n.x;
                v[4] = n.y;
                v[5] = n.z;
                // These span the full 0 to 1, without the inset of Ramp. The corner loop leaves
                // floats 6 to 11 unwritten; the call after it gets the cell's first vertex and the
                // stride.
                v[12] = (float)ci / 32;
                v[13] = (float)cr / 32;
            }
            TerrainTexCellLayers(&terrain->tex, terrain, i, r, cell, FULL_FLOATS);
        }
    }
}

// Must run while CHUNK_FLAG_FULL_DETAIL is as it was when the vertices were built, since the flag
// alone decides which buffer is read.
HGrGeoset ChunkMakeGeoset(TerrainUpdateState* u, TerrainChunk* chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        ASSERT_TEXT(u->fullDetailVertices, "vertex");
        uint16_t* indices = static_cast<uint16_t*>(MEM_ALLOC(FULL_INDICES * sizeof(uint16_t), 0));
        for (uint32_t k = 0; k < 1024; ++k) {
            // The last cell starts at 4092 and ends at 4095, within 16 bits. Both triangles of a
            // cell share the edge from upper right to lower left.
            const uint16_t b = (uint16_t)(4 * k);
            const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
                                      (uint16_t)(b + 3)};
            memcpy(indices + 6 * k, quad, sizeof(quad));
        }
        HGrGeoset geoset = GrGeosetCreate(FULL_VERTICES, FULL_FORMAT, u->fullDetailVertices, FULL_INDICES, indices,
                                          GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
        // The geoset has taken over the buffer, so the pointer is cleared to keep the next build
        // from freeing it again.
        u->fullDetailVertices = nullptr;
        return geoset;
    }
    // No transfer flags here, because the update state keeps this buffer for reuse. The geoset
    // starts without indices; ChunkInstall supplies them.
    return GrGeosetCreate(TRN_VERTICES, LOD_FORMAT, u->lodVertices.Ptr(), 0, nullptr, 0);
}

// A pending geoset or material replaces its predecessor in place if the model already has the same
// form. Otherwise it waits until both parts are pending in one form, and a new model is made from
// the pair. This keeps a LOD geoset from being drawn with a full-detail material or the reverse.
void ChunkInstall(TerrainChunk* chunk, Terrain* terrain) {
    bool needModel = false;
    if (chunk->pendingGeoset) {
        // The overlay follows the old heights. ChunkBuildBorderOverlay keeps an existing overlay,
        // so it has to be dropped here to be built again.
        HandleCloseSafe(chunk->overlay);
        chunk->overlay = nullptr;
        if (chunk->model && SameForm(chunk, CHUNK_FLAG_GEOSET_FULL_DETAIL, CHUNK_FLAG_MODEL_FULL_DETAIL)) {
            HandleCloseSafe(chunk->geoset);
            chunk->geoset = chunk->pendingGeoset;
            chunk->pendingGeoset = nullptr;
            GrModelSetSubmodelGeoset(chunk->model, 0, chunk->geoset);
        } else {
            needModel = true;
        }
    }
    if (chunk->pendingMaterial) {
        if (chunk->model && SameForm(chunk, CHUNK_FLAG_MATERIAL_FULL_DETAIL, CHUNK_FLAG_MODEL_FULL_DETAIL)) {
            HandleCloseSafe(chunk->material);
            chunk->material = chunk->pendingMaterial;
            chunk->pendingMaterial = nullptr;
            GrModelSetSubmodelMaterial(chunk->model, 0, chunk->material);
        } else {
            needModel = true;
        }
    }
    if (needModel && chunk->pendingGeoset && chunk->pendingMaterial &&
        SameForm(chunk, CHUNK_FLAG_GEOSET_FULL_DETAIL, CHUNK_FLAG_MATERIAL_FULL_DETAIL)) {
        HandleCloseSafe(chunk->geoset);
        HandleCloseSafe(chunk->material);
        HandleCloseSafe(chunk->model);
        chunk->geoset = chunk->pendingGeoset;
        chunk->material = chunk->pendingMaterial;
        chunk->pendingGeoset = nullptr;
        chunk->pendingMaterial = nullptr;
        chunk->model = GrModelCreate(1, &chunk->geoset, &chunk->material, nullptr, nullptr);
        if (chunk->model) {
            // The vertices already hold world positions, so the model needs no transform of its
            // own.
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            GrModelSetTransform(chunk->model, 0);
            GrModelSetRenderFlags(chunk->model, 5);
        }
        if (chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL_DETAIL))
            chunk->flags |= CHUNK_FLAG_MODEL_FULL_DETAIL;
        else
            chunk->flags &= ~CHUNK_FLAG_MODEL_FULL_DETAIL;
    }
    // Comes after the swaps above so that the list reaches the newly installed geoset. Full-detail
    // geosets bring their own indices, so a list left over for that form is freed. In both
    // branches the chunk gives up the pointer.
    if (uint16_t* indices = chunk->m_indexBuffer.indices) {
        if (chunk->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL | CHUNK_FLAG_FULL_DETAIL) || !chunk->geoset) {
            MemFree(indices);
        } else {
            GrGeosetSetIndices(chunk->geoset, chunk->m_indexBuffer.count, indices, chunk->m_indexBuffer.vertexCount,
                               GR_GEOSET_TRANSFER_INDICES);
            chunk->triangleCount = chunk->m_indexBuffer.count / 3;
        }
        chunk->m_indexBuffer.indices = nullptr;
    }
    // Cleared even when a pending part is still waiting for its partner.
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_REBUILD_GEOMETRY);
    (void)terrain;
}

void ChunkBuildBorderOverlay(TerrainChunk* chunk, Terrain* terrain) {
    if (!terrain->mapMgr.debugDisplay) {
        HandleCloseSafe(chunk->overlay);
        chunk->overlay = nullptr;
        return;
    }
    if (chunk->overlay)
        return;
    const TerrainDims grid = terrain->gridDims;
    const uint32_t cx = chunk->coord.x, cy = chunk->coord.y;
    struct Part {
        uint32_t colour;
        TArray<float> vertices;
        TArray<uint16_t> indices;
    };
    Part parts[3];
    uint32_t count = 0;
    parts[count].colour = 0x6000FF00;
    // Marking just row 0 and column 0 is enough between chunks, as the neighbours draw the other
    // two sides.
    AddRidge(terrain, chunk, true, 0, &parts[count].vertices, &parts[count].indices);
    AddRidge(terrain, chunk, false, 0, &parts[count].vertices, &parts[count].indices);
    ++count;
    const bool innerColumn = cx != 0 && cx + 1 != grid.x;
    const bool innerRow = cy != 0 && cy + 1 != grid.y;
    // Marks the line one and a half chunks inside the terrain's border. With 8 x 8 chunks these
    // are rows 1 and 6, for columns 1 to 6. A chunk such as (1, 1) also passes the column test
    // below and so fills all three parts.
    if ((cy == 1 || cy + 2 == grid.y) && innerColumn) {
        parts[count].colour = 0x600F0FFF;
        AddRidge(terrain, chunk, true, 16, &parts[count].vertices, &parts[count].indices);
        ++count;
    }
    if ((cx == 1 || cx + 2 == grid.x) && innerRow) {
        parts[count].colour = 0x600F0FFF;
        AddRidge(terrain, chunk, false, 16, &parts[count].vertices, &parts[count].indices);
        ++count;
    }
    HGrGeoset geosets[3];
    HGrMaterial materials[3];
    for (uint32_t i = 0; i < count; ++i) {
        geosets[i] = GrGeosetCreate(parts[i].vertices.Count() / 3, 0x1, parts[i].vertices.Ptr(),
                                    parts[i].indices.Count(), parts[i].indices.Ptr(), 0);
        materials[i] = OverlayMaterial(parts[i].colour);
    }
    chunk->overlay = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    if (chunk->overlay) {
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrModelSetTransform(chunk->overlay, 0);
    }
    // The chunk keeps only the overlay model's handle; those of its parts are closed here.
    for (uint32_t i = 0; i < count; ++i) {
        HandleCloseSafe(geosets[i]);
        HandleCloseSafe(materials[i]);
    }
}

// ---------------------------------------------------------------------------
// The steps that the build and decimation tasks drive.

uint32_t TerrainLodSelectBand(Terrain* terrain, TerrainChunk* chunk) {
    return ChunkLodSelectBand(chunk, terrain, terrain->work->update.eye);
}

uint32_t TerrainLodLeafCount(const TerrainChunk* chunk) {
    return chunk->newMap.leafCount;
}

// Passes the same refine list that TerrainLodTriangulate passes on, so the two steps are linked
// through the update state.
void TerrainLodPredecimate(Terrain* terrain, TerrainChunk* chunk) {
    TerrainUpdateState* u = &terrain->work->update;
    ChunkPredecimate(chunk, u->eye, &u->refineList);
}

void TerrainLodTriangulate(Terrain* terrain, TerrainChunk* chunk) {
    TerrainUpdateState* u = &terrain->work->update;
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
        return;
    // Triangulation comes first because it is given the stitch list that the resend then works
    // from.
    ChunkTriangulate(chunk, terrain->gridDims, &u->refineList, &u->stitchList);
    ChunkResendEdgeSplits(chunk, &u->stitchList);
}

void TerrainLodMatchEdge(Terrain* terrain, TerrainChunk* chunk, uint32_t direction) {
    TerrainUpdateState* u = &terrain->work->update;
    ChunkApplyEdgeSplits(chunk, terrain->gridDims, chunk->neighbours[direction], direction, &u->stitchList);
}

void TerrainLodBuildModel(Terrain*, TerrainChunk* chunk) {
    ChunkModel(chunk);
}

void TerrainGeoBuildVertices(Terrain* terrain, TerrainChunk* chunk) {
    TerrainUpdateState* u = &terrain->work->update;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
        ChunkBuildFullDetailVertices(u, terrain, chunk->coord);
    else
        ChunkBuildLodVertices(u, terrain, chunk->coord);
}

void TerrainGeoComputeBoxErrors(Terrain* terrain, TerrainChunk* chunk) {
    ChunkComputeBoxErrors(terrain, chunk);
    ChunkComputePeaks(terrain, chunk);
}

HGrGeoset TerrainGeoMakeGeoset(Terrain* terrain, TerrainChunk* chunk) {
    return ChunkMakeGeoset(&terrain->work->update, chunk);
}

void TerrainGeoInstall(Terrain* terrain, TerrainChunk* chunk) {
    ChunkInstall(chunk, terrain);
}

void TerrainGeoUpdateOverlay(Terrain* terrain, TerrainChunk* chunk) {
    ChunkBuildBorderOverlay(chunk, terrain);
}
