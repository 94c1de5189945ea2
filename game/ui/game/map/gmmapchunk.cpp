// The world map's chunk tiles: requests, asynchronous reads, one decode a
// frame, fades and eviction.
#include "game/ui/game/map/gmmapchunk.h"

#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/const/constmission.h"

namespace {

// Keeps map tiles in a hash that owns them, with two lists of plain pointers into it: tiles whose
// file is still being read and tiles still fading in. RequestVisible stamps the tiles in view and
// opens files for new ones, Tick turns at most one finished read into a model and starts its fade,
// and Evict frees tiles whose stamp is old. Create has to run first, since it sets the world's
// size and the callbacks the rest use. The device's verdict on the tile material is remembered in
// m_materialFlags, and a refusal stops new tiles until the next Create.
constexpr uint32_t kChunkFadeRampFile = 0xCB38;
constexpr float kChunkFadeSeconds = 0.25f;
constexpr float kChunkEvictSeconds = 10.0f;
// A position and two texture coordinate pairs make 3 + 2 + 2 = 7 floats a vertex; MapChunkVertex
// has to keep this layout.
constexpr uint32_t kChunkVertexFormat = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
// The chunk texture takes the decoded image and has one level.
constexpr uint32_t kChunkTextureFlags = 33;

// The row takes the upper 32 bits, so no two cells share a key: column 3, row 7 gives 0x700000003.
// The row is widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t ChunkKey(uint32_t column, uint32_t row) {
    return (uint64_t)column | (uint64_t)row << 32;
}

bool ChunkArchivePath(uint32_t world, uint32_t column, uint32_t row, const wchar_t** path) {
    *path = ConstWorldMapGetChunkFile(world, WorldMapTile{column, row});
    return *path != nullptr;
}

// Does nothing for a chunk that is not in the list, so DestroyChunk can call it for both lists
// whatever state the chunk is in. The order of the others is kept.
void ChunkListRemove(std::vector<CMapChunk*>& list, const CMapChunk* chunk) {
    auto it = std::find(list.begin(), list.end(), chunk);
    if (it != list.end())
        list.erase(it);
}

}  // namespace

void CMapChunkCache::Create(uint32_t world, MapExploredGridProc grid, MapChunkPathProc path) {
    ASSERT(grid);
    m_world = world;
    const WorldData* row = ConstWorldGet(world);
    m_chunkCX = row->chunkCX;
    m_chunkCY = row->chunkCY;
    m_grid = grid;
    m_path = path ? path : ChunkArchivePath;
    wchar_t rampPath[3];
    m_fadeRamp = FileIdToPath(kChunkFadeRampFile, rampPath) ? GrTextureCreateFromFile(rampPath, 16) : nullptr;
    m_chunks.Init(HASH_LINK_OFFSET(CMapChunk, hashLink), 8);
    m_fading.clear();
    m_loading.clear();
    m_materialFlags = MAP_CHUNK_MATERIAL_UNTESTED;
}

void CMapChunkCache::Destroy() {
    // The loop ends only because DestroyChunk unlinks the head each time.
    while (CMapChunk* chunk = m_chunks.Head())
        DestroyChunk(chunk);
    m_chunks.Destroy();
    HandleCloseSafe(m_fadeRamp);
    m_fadeRamp = nullptr;
    m_fading.clear();
    m_loading.clear();
}

uint32_t CMapChunkCache::ChunkCount() const {
    uint32_t count = 0;
    for (CMapChunk* chunk = m_chunks.Head(); chunk; chunk = m_chunks.Next(chunk))
        ++count;
    return count;
}

bool CMapChunkCache::IsLoading(const CMapChunk* chunk) const {
    return std::find(m_loading.begin(), m_loading.end(), chunk) != m_loading.end();
}

bool CMapChunkCache::IsFading(const CMapChunk* chunk) const {
    return std::find(m_fading.begin(), m_fading.end(), chunk) != m_fading.end();
}

CMapChunk* CMapChunkCache::Find(uint32_t column, uint32_t row) const {
    return HashFind8(m_chunks, ChunkKey(column, row));
}

void CMapChunkCache::RequestVisible(int32_t col0, int32_t row0, uint32_t columns, uint32_t rows, float clock,
                                    bool* firstUpdate) {
    // The sum is made in 64 bits: in 32-bit unsigned arithmetic a start of -5 with 3 columns would
    // wrap to a huge end and request the whole row. A start of -1 with 3 columns ends at 2 and
    // leaves columns 0 and 1.
    const int64_t colEnd = std::min<int64_t>((int64_t)col0 + columns, m_chunkCX);
    const int64_t rowEnd = std::min<int64_t>((int64_t)row0 + rows, m_chunkCY);
    for (int64_t row = std::max<int64_t>(row0, 0); row < rowEnd; ++row) {
        for (int64_t column = std::max<int64_t>(col0, 0); column < colEnd; ++column) {
            CMapChunk* chunk = Find((uint32_t)column, (uint32_t)row);
            if (chunk) {
                chunk->lastUsed = clock;
                continue;
            }
            // Tested after the lookup, so chunks that already exist are still stamped while the
            // material is off, but no new ones are made.
            if (m_materialFlags == MAP_CHUNK_MATERIAL_OFF)
                continue;
            chunk = new CMapChunk;
            chunk->column = (uint32_t)column;
            chunk->row = (uint32_t)row;
            chunk->fadeTime = kChunkFadeSeconds;
            // The key has to be set before Add, which files the chunk under the hash taken from
            // it.
            chunk->SetValue(ChunkKey(chunk->column, chunk->row));
            m_chunks.Add(chunk, chunk->GetHash());
            const wchar_t* path = nullptr;
            // Without a path or an openable file the chunk stays in the hash with a null file.
            // That record keeps the following requests from trying to open it again until it is
            // evicted.
            if (m_path(m_world, chunk->column, chunk->row, &path))
                chunk->file = FileHandleOpen(path, FILE_OPEN_READ);
            if (chunk->file) {
                m_loading.push_back(chunk);
                if (firstUpdate && *firstUpdate) {
                    CompleteChunk(chunk, true);
                    // Removed whether or not a model came out of it: a finished chunk left in the
                    // list would trip the assertions at the top of CompleteChunk on a later Tick.
                    ChunkListRemove(m_loading, chunk);
                    chunk->fadeTime = 0;
                }
            }
            chunk->lastUsed = clock;
        }
    }
    // The first request that covers cells ends the first update (the view
    // asks once while it is made, before its owner gave a visible area).
    if (firstUpdate && columns && rows)
        *firstUpdate = false;
}

// Returns true when the chunk is finished with, with or without a model, and false when it should
// stay in the loading list. force skips the test for a completed read and goes straight to the
// lock, which the first update uses to have its tiles at once.
bool CMapChunkCache::CompleteChunk(CMapChunk* chunk, bool force) {
    ASSERT_TEXT(!chunk->model, "!chunk->model");
    ASSERT_TEXT(chunk->file, "chunk->file");
    // Chunks still loading when the material is refused are never decoded; they wait in the list
    // until they are evicted or the cache is destroyed.
    if (m_materialFlags == MAP_CHUNK_MATERIAL_OFF)
        return false;
    if (!force && !FileHandleIsLoaded(chunk->file))
        return false;

    unsigned bytes = 0;
    const void* data = FileHandleLock(chunk->file, &bytes);
    MapChunkImage image;
    const bool decoded = MapChunkDecode(data, bytes, &image);
    if (decoded) {
        const uint32_t dims[2] = {image.dims.x, image.dims.y};
        HGrTexture texture = GrTextureCreate(image.bits, image.format, dims, image.levels, kChunkTextureFlags);
        const uint32_t bufferOp[1] = {7};
        const uint32_t stageCount[1] = {2};
        const uint32_t args[2] = {9, 0x202};
        // The per-layer arrays run in parallel: entry 0 is the chunk's image and entry 1 the fade
        // ramp. texArray below gives each its own coordinate pair of the vertex.
        const HGrTexture textures[2] = {texture, m_fadeRamp};
        const uint32_t colorOps[2] = {0, 0};
        const uint32_t alphaOps[2] = {0x10, 0xD};
        const uint32_t layerFlags[2] = {0x180, 0x180};
        const int32_t texArray[2] = {0, 1};
        const int32_t texTransform[2] = {-1, -1};
        HGrMaterial material = GrMaterialCreatePasses(1, bufferOp, stageCount, 2, args, textures, colorOps,
                                                      alphaOps, layerFlags, texArray, texTransform, 0x3E0, 0);
        bool drawable = material != nullptr;
        // The device is asked once the material's textures are in (the fade
        // ramp loads from the archive while the first chunks complete); a
        // material not yet ready is no answer, and the chunk is built all
        // the same.
        if (drawable && m_materialFlags == MAP_CHUNK_MATERIAL_UNTESTED && GrMaterialIsReady(material)) {
            drawable = GrDeviceValidateMaterial(nullptr, material);
            m_materialFlags = drawable ? MAP_CHUNK_MATERIAL_VALID : MAP_CHUNK_MATERIAL_OFF;
            if (!drawable)
                LogMsgA(1, "World map: the device cannot draw the chunk material; chunk tiles are off.\n");
        }
        if (drawable) {
            HGrGeoset geoset = BuildGeoset(chunk);
            if (geoset) {
                chunk->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
                if (chunk->model) {
                    // Identity, because the vertices already hold positions on the whole map.
                    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
                    GrModelSetTransform(chunk->model, 0);
                }
            }
            // The model goes on being drawn after these closes, so they give up only the local
            // references to geoset, material and texture.
            HandleCloseSafe(geoset);
        }
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
    }
    FileHandleUnlock(chunk->file, data);
    if (!decoded) {
        LogMsgA(1, "World map: chunk %u, %u of world %u is no image with sides of powers of two; not shown.\n",
                chunk->column, chunk->row, m_world);
        // Only a failed decode closes the file here; that of a decoded chunk stays open until
        // DestroyChunk.
        HandleClose(chunk->file);
        chunk->file = nullptr;
    }
    return true;
}

HGrGeoset CMapChunkCache::BuildGeoset(const CMapChunk* chunk) const {
    // The grid is fetched for every build, so RefreshAlphas gets the cells explored by then and
    // not those of the first build.
    const MapExploredGrid raw = m_grid(m_world);
    const MapExploredGrid grid =
        MapExploredGridFor(*ConstWorldGet(m_world), raw.bits, raw.words, raw.width, raw.height, nullptr);
    // Rows grow downward, so y1 is the top edge and the smaller value: chunk (1, 1) gives the
    // rectangle {512, 1024, 1024, 512}.
    const float x0 = (float)(MAP_CHUNK_UNITS * chunk->column), y1 = (float)(MAP_CHUNK_UNITS * chunk->row);
    const float rect[4] = {x0, y1 + MAP_CHUNK_UNITS, x0 + MAP_CHUNK_UNITS, y1};
    std::vector<MapChunkVertex> vertices(MAP_CHUNK_VERTICES);
    std::vector<uint16_t> indices(MAP_CHUNK_INDICES);
    MapChunkBuildVertices(rect, grid, (int64_t)MAP_CHUNK_CELLS * chunk->column, (int64_t)MAP_CHUNK_CELLS * chunk->row,
                          vertices.data(), indices.data());
    return GrGeosetCreate(MAP_CHUNK_VERTICES, kChunkVertexFormat, vertices.data(), MAP_CHUNK_INDICES, indices.data(),
                          0);
}

void CMapChunkCache::Tick(float dt) {
    for (size_t i = 0; i < m_loading.size(); ++i) {
        CMapChunk* chunk = m_loading[i];
        if (!CompleteChunk(chunk, false))
            continue;
        m_loading.erase(m_loading.begin() + (std::ptrdiff_t)i);
        if (chunk->model)
            m_fading.push_back(chunk);
        // One finished chunk ends the search, even one that failed to decode. Leaving here also
        // means the index is not used again after the erase.
        break;
    }
    // Runs after the completion above, so a new chunk already loses this tick's dt: with 0.1 it
    // goes from 0.25 to 0.15. The index stays put after an erase because the next chunk has moved
    // into its place.
    for (size_t i = 0; i < m_fading.size();) {
        CMapChunk* chunk = m_fading[i];
        chunk->fadeTime -= dt;
        if (chunk->fadeTime <= 0)
            m_fading.erase(m_fading.begin() + (std::ptrdiff_t)i);
        else
            ++i;
    }
}

void CMapChunkCache::Evict(float clock) {
    CMapChunk* chunk = m_chunks.Head();
    while (chunk) {
        // Read before DestroyChunk, which frees the chunk that holds the link.
        CMapChunk* next = m_chunks.Next(chunk);
        // Exactly 10 seconds is enough: a stamp of 1 goes at clock 11. Chunks still being read are
        // dropped by the same rule.
        if (clock - chunk->lastUsed >= kChunkEvictSeconds)
            DestroyChunk(chunk);
        chunk = next;
    }
}

void CMapChunkCache::RefreshAlphas(int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    const int64_t colEnd = std::min<int64_t>(cx1, m_chunkCX), rowEnd = std::min<int64_t>(cy1, m_chunkCY);
    for (int64_t row = std::max(cy0, 0); row < rowEnd; ++row) {
        for (int64_t column = std::max(cx0, 0); column < colEnd; ++column) {
            CMapChunk* chunk = Find((uint32_t)column, (uint32_t)row);
            // A chunk without a model needs no refresh, since its first build will read the
            // current grid.
            if (!chunk || !chunk->model)
                continue;
            HGrGeoset geoset = BuildGeoset(chunk);
            if (geoset) {
                GrModelSetSubmodelGeoset(chunk->model, 0, geoset);
                HandleClose(geoset);
            }
        }
    }
}

void CMapChunkCache::DestroyChunk(CMapChunk* chunk) {
    HandleCloseSafe(chunk->file);
    HandleCloseSafe(chunk->model);
    // The hash link lives inside the chunk and both lists hold its bare address, so all three must
    // let go before the delete; otherwise the next Tick could follow a freed pointer.
    m_chunks.Unlink(chunk);
    ChunkListRemove(m_loading, chunk);
    ChunkListRemove(m_fading, chunk);
    delete chunk;
}
