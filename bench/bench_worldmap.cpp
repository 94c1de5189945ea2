// The world map: the satellite layer's alpha pass over world 0's whole
// layer (1024 x 2048 texels) and one update around the player, beside a
// straight loop writing the same alpha halves from a precomputed mask; the
// frontier of the generated rival world (contour and strips) beside the
// field sampled alone; one chunk decode with its tile's geoset beside the
// image decode alone; the map view panned over world 0 beside its tiles
// drawn as one flat list, on the null back end and on Direct3D 9.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf_int.h"
#include "game/const/constmission.h"
#include "game/ui/game/map/gmmapchunk.h"
#include "game/ui/game/map/gmmapexplore.h"
#include "game/ui/game/map/gmmapfrontier.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/game/map/gmmapview.h"
#include "testsupport/dx9pump.h"
#include "testsupport/tempdir.h"
#include "tools/content/artpack/artpack.h"

namespace {

// World 0: 256 x 512 explored cells, a third explored in wandering bands.
struct BenchWorldMapLayer {
    std::vector<uint32_t> words;
    MapExploredGrid grid;
    std::vector<uint8_t> blocks;  // the layer's DXT3 blocks, row by row
};

BenchWorldMapLayer& BenchWorldMapGetLayer() {
    static BenchWorldMapLayer layer;
    if (!layer.words.empty())
        return layer;
    const uint32_t w = 256, h = 512;
    layer.words.assign(w / 32 * h, 0);
    uint32_t seed = 25;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const bool band = ((x / 24 + y / 40) % 3) == 0;
            if (band || (seed >> 28) == 0)
                layer.words[y * (w / 32) + x / 32] |= 1u << (x % 32);
        }
    layer.grid.bits = layer.words.data();
    layer.grid.words = (uint32_t)layer.words.size();
    layer.grid.width = w;
    layer.grid.height = h;
    layer.blocks.assign((size_t)w * h * 16, 0);
    return layer;
}

// Ours: the textures' patches of the texel rectangle, each block's alpha
// from the cells (textures of 512 texels: 2 x 4).
void BenchWorldMapOurs(BenchWorldMapLayer& layer, const MapTexelRect& texels, std::vector<uint8_t>* patch) {
    const uint32_t T = 512, layerW = 1024, layerH = 2048;
    for (uint32_t ty = 0; ty < 4; ++ty)
        for (uint32_t tx = 0; tx < 2; ++tx) {
            MapAlphaPatch p{};
            if (!MapExploredPatchFor(texels, tx * T, ty * T, T, layerW, layerH, &p))
                continue;
            patch->assign((size_t)p.w / 4 * (p.h / 4) * 16, 0);
            MapExploredWriteAlphaBlocks(layer.grid, p.x, p.y, p.w, p.h, patch->data());
            for (uint32_t by = 0; by < p.h / 4; ++by)
                std::memcpy(&layer.blocks[((size_t)(p.y / 4 + by) * (layerW / 4) + p.x / 4) * 16],
                            &(*patch)[(size_t)by * (p.w / 4) * 16], (size_t)p.w / 4 * 16);
        }
}

// The reference: the neighbourhood mask of every cell precomputed, and a
// table of the 512 masks' alpha halves; a straight loop over the blocks.
struct BenchWorldMapPlain {
    std::vector<uint16_t> masks;
    uint64_t alpha[512];
    std::vector<uint8_t> blocks;
};

BenchWorldMapPlain& BenchWorldMapGetPlain() {
    static BenchWorldMapPlain plain;
    if (!plain.masks.empty())
        return plain;
    BenchWorldMapLayer& layer = BenchWorldMapGetLayer();
    plain.masks.resize(256 * 512);
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            plain.masks[y * 256 + x] = (uint16_t)MapExploredNeighbourhood(layer.grid, x, y);
    // The alpha half of each mask, from a grid holding exactly that 3 x 3.
    for (uint32_t mask = 0; mask < 512; ++mask) {
        uint32_t words[3] = {};
        for (uint32_t bit = 0; bit < 9; ++bit)
            if (mask >> bit & 1)
                words[bit / 3] |= 1u << (bit % 3);
        MapExploredGrid g;
        g.bits = words;
        g.words = 3;
        g.width = 32;
        g.height = 3;
        plain.alpha[mask] = MapExploredBlockAlpha(g, 1, 1);
    }
    plain.blocks.assign(layer.blocks.size(), 0);
    return plain;
}

void BenchWorldMapPlainPass(BenchWorldMapPlain& plain, uint32_t bx0, uint32_t by0, uint32_t bx1, uint32_t by1) {
    for (uint32_t by = by0; by < by1; ++by)
        for (uint32_t bx = bx0; bx < bx1; ++bx)
            std::memcpy(&plain.blocks[((size_t)by * 256 + bx) * 16], &plain.alpha[plain.masks[by * 256 + bx]], 8);
}

bool BenchWorldMapSame(const BenchWorldMapLayer& layer, const BenchWorldMapPlain& plain) {
    for (size_t b = 0; b < plain.blocks.size(); b += 16)
        if (std::memcmp(&layer.blocks[b], &plain.blocks[b], 8))
            return false;
    return true;
}

BENCH(worldmap_satellite_alpha) {
    BenchWorldMapLayer& layer = BenchWorldMapGetLayer();
    BenchWorldMapPlain& plain = BenchWorldMapGetPlain();
    std::vector<uint8_t> patch;
    const MapTexelRect whole{0, 0, 1024, 2048};
    BenchCompare(
        "satellite alpha pass, 1024 x 2048 texels", "precomputed mask loop", BenchPerItem("ms/pass", 1, 1e3),
        [&] { BenchWorldMapOurs(layer, whole, &patch); }, [&] { BenchWorldMapPlainPass(plain, 0, 0, 256, 512); },
        [&] { return BenchWorldMapSame(layer, plain); });

    // One update of half-side 52.08 units around (3000, 5000): 16 texels of
    // margin, a 64 x 64 patch.
    const float rect[4] = {3000 - 52.083332f, 5000 - 52.083332f, 3000 + 52.083332f, 5000 + 52.083332f};
    const MapTexelRect texels = MapExploredTexelRect(rect, 16 * 512, 1024);
    MapAlphaPatch p{};
    MapExploredPatchFor(texels, 0, 512, 512, 1024, 2048, &p);
    BenchCompare(
        "satellite alpha update, +-52 units", "precomputed mask loop", BenchPerItem("us/update", 1, 1e6),
        [&] { BenchWorldMapOurs(layer, texels, &patch); },
        [&] { BenchWorldMapPlainPass(plain, p.x / 4, p.y / 4, (p.x + p.w) / 4, (p.y + p.h) / 4); },
        [&] { return BenchWorldMapSame(layer, plain); });
}

uint32_t BenchWorldMapNoPort(uint32_t) {
    return MISSIONS;
}

BENCH(worldmap_frontier) {
    // The generated rival world's locations, as the map view's frontier
    // takes them (the faction balance 0).
    MapRuleState state;
    state.row = ConstMissionGet;
    state.chapterPort = BenchWorldMapNoPort;
    CMapFrontierField field;
    field.SetFalloff(20, 500, 1000, 0);
    field.SetCellSize(25);
    field.SetAlphaBand(0.17f, 0.18f);
    uint32_t count = 0;
    const uint32_t* ids = ConstMissionGetWorldMissions(MAP_FACTION_WORLD, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const MissionClientData* row = ConstMissionGet(ids[i]);
        const uint32_t faction = MapGetLocationFactionFor(state, ids[i]);
        if (row->markerX && row->markerY && faction < 2)
            field.SetControlPoint(ids[i], faction, (float)row->markerX, -(float)row->markerY);
    }
    const MapFrontierRaster raster = field.RasterBounds();
    std::vector<MapFrontierNode> nodes;
    std::vector<int32_t> chains;
    std::vector<MapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<float> values;
    BenchReport("frontier control points", field.ControlPointCount(), "points");
    BenchReport("frontier raster samples", (double)raster.columns * raster.rows, "samples");
    BenchCompare(
        "frontier build, world 2, both line types", "field sampled without contouring",
        BenchPerItem("ms/build", 1, 1e3),
        [&] {
            for (uint32_t faction = 0; faction < 2; ++faction) {
                vertices.clear();
                indices.clear();
                field.Contour(faction, raster, &nodes, &chains);
                field.BuildStrips(nodes, chains, 0.5f, &vertices, &indices);
            }
        },
        [&] {
            for (uint32_t faction = 0; faction < 2; ++faction)
                field.SampleRaster(faction, raster, &values);
        },
        [&] {
            // The crossings are the sign changes of the sampled field.
            size_t changes = 0;
            for (uint32_t j = 0; j < raster.rows; ++j)
                for (uint32_t i = 0; i < raster.columns; ++i) {
                    const float v = values[(size_t)j * raster.columns + i];
                    if (i && v * values[(size_t)j * raster.columns + i - 1] < 0)
                        ++changes;
                    if (j && v * values[(size_t)(j - 1) * raster.columns + i] < 0)
                        ++changes;
                }
            return changes == nodes.size() && !nodes.empty();
        });
}

BENCH(worldmap_chunk_decode) {
    const BenchNullDevice device;
    // A 512 x 512 DXT1 chunk image with its DDS header.
    std::vector<uint8_t> file(128 + 512 * 512 / 2, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x81007);
    put(12, 512);
    put(16, 512);
    put(20, 512 * 512 / 2);
    put(76, 32);
    put(80, 4);
    std::memcpy(&file[84], "DXT1", 4);
    put(108, 0x1000);
    for (size_t i = 128; i < file.size(); ++i)
        file[i] = (uint8_t)(i * 2654435761u >> 24);
    std::vector<uint32_t> words(64 / 32 * 128, 0x0F0F0F0Fu);
    MapExploredGrid grid;
    grid.bits = words.data();
    grid.words = (uint32_t)words.size();
    grid.width = 64;
    grid.height = 128;
    std::vector<MapChunkVertex> vertices(MAP_CHUNK_VERTICES);
    std::vector<uint16_t> indices(MAP_CHUNK_INDICES);
    Coord2u oursDims{}, theirDims{};
    BenchCompare(
        "chunk decode with its 1024-vertex geoset", "the image decode alone", BenchPerItem("us/chunk", 1, 1e6),
        [&] {
            MapChunkImage image;
            if (MapChunkDecode(file.data(), (uint32_t)file.size(), &image)) {
                oursDims = image.dims;
                GrImageFree(image.bits);
            }
            const float rect[4] = {512, 1024, 1024, 512};
            MapChunkBuildVertices(rect, grid, 16, 16, vertices.data(), indices.data());
            HGrGeoset geoset = GrGeosetCreate(MAP_CHUNK_VERTICES, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2),
                                              vertices.data(), MAP_CHUNK_INDICES, indices.data(), 0);
            HandleCloseSafe(geoset);
        },
        [&] {
            void** bits = nullptr;
            uint32_t format = 0, levels = 0;
            if (GrImageDecode((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &theirDims, &levels))
                GrImageFree(bits);
        },
        [&] { return oursDims.x == 512 && oursDims.y == 512 && theirDims.x == 512 && theirDims.y == 512; });
}

}  // namespace

// The map view of world 0 panned across its chunks, every frame: visible
// and view rectangles, the player, Update, Draw and DrawMarker, on the null
// back end and on Direct3D 9 (under Wine); beside the same tile models drawn
// as one flat list in one call. The back end's entry is wrapped to count the
// batches (one per GrDeviceDrawModels) and the geometry records drawn.
namespace {

DdiExecuteProc s_benchWorldMapNextEntry;
uint64_t s_benchWorldMapBatches, s_benchWorldMapDrawn;

uint32_t BenchWorldMapCountingEntry(uint32_t deviceIndex, uint32_t bytes, const void* buffer) {
    const auto* at = static_cast<const uint8_t*>(buffer);
    for (uint32_t offset = 0; offset + 8 <= bytes;) {
        uint32_t size, type;
        std::memcpy(&size, at + offset, 4);
        std::memcpy(&type, at + offset + 4, 4);
        if (size < 8 || size > bytes - offset)
            break;
        if (type == DDI_CMD_DRAW_BATCH)
            ++s_benchWorldMapBatches;
        else if (type == DDI_CMD_DRAW_GEOSET || type == DDI_CMD_DRAW_DYNASET || type == DDI_CMD_DRAW_SHADER)
            ++s_benchWorldMapDrawn;
        offset += size;
    }
    return s_benchWorldMapNextEntry ? s_benchWorldMapNextEntry(deviceIndex, bytes, buffer) : 0;
}

MapExploredGrid BenchWorldMapGrid(uint32_t) {
    return BenchWorldMapGetLayer().grid;
}

MapRuleState BenchWorldMapRules() {
    MapRuleState state;
    state.row = ConstMissionGet;
    state.chapterPort = BenchWorldMapNoPort;
    return state;
}

// The folder of generated content `tail` names beside the benchmark
// program's folder (the build's).
std::wstring BenchWorldMapBuildFolder(const wchar_t* tail) {
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\" + tail;
}

// The view panned on the default device (made by the caller); `pump` runs
// after every frame's end (the window's messages on Direct3D 9).
void BenchWorldMapViewOn(const char* backEnd, void (*pump)()) {
    CMapView view;
    MapViewSources sources;
    sources.grid = BenchWorldMapGrid;
    sources.rules = BenchWorldMapRules;
    view.Create(0, true, sources);
    view.SetTransparency(1);
    view.SetDetailAmount(0.5f);
    const uint32_t mission[4] = {2000, 2000, 3000, 3000};
    view.SetMissionRect(mission);
    view.SetQuestMarkers(1, MapPoint{2500, 2600}, MapPoint{2600, 2700});
    float x = 0;
    uint64_t frames = 0;
    auto frame = [&] {
        x = x + 8 > 8192 - 1200 ? 0 : x + 8;
        const float rect[4] = {x, 3000, x + 1200, 3900};
        view.SetVisibleRect(rect);
        view.SetViewRect(rect);
        view.SetPlayerPosition(MapPoint{x + 600, 3450});
        view.Update(1.0f / 60);
        view.Draw();
        view.DrawMarker();
        GrDeviceEndFrame(nullptr);
        pump();
        ++frames;
    };
    for (int i = 0; i < 200; ++i)
        frame();  // the chunks of the first screens loaded
    // The reference: the same tile models (parchment, satellite, the chunks
    // loaded now, pattern, border) as one flat list in one call.
    std::vector<HGrModel> flat = {view.ParchmentModel(), view.SatelliteModel()};
    for (uint32_t row = 0; row < 32; ++row)
        for (uint32_t column = 0; column < 16; ++column)
            if (CMapChunk* chunk = view.Chunks().Find(column, row); chunk && chunk->model)
                flat.push_back(chunk->model);
    const size_t chunks = flat.size() - 2;
    flat.push_back(view.PatternModel());
    flat.push_back(view.BorderModel());
    flat.erase(std::remove(flat.begin(), flat.end(), nullptr), flat.end());
    // Own references: the view drops chunks that leave the screen for 10 s.
    for (HGrModel& m : flat)
        m = HandleDuplicate(m);
    uint64_t plainFrames = 0;
    auto plain = [&] {
        GrModelsAttachView((uint32_t)flat.size(), flat.data());
        GrDeviceDrawModels(nullptr, (uint32_t)flat.size(), flat.data(), 0);
        GrDeviceEndFrame(nullptr);
        pump();
        ++plainFrames;
    };
    // Batches, geometry records and (Direct3D 9) the back end's draw calls
    // per frame, over 60 frames of each.
    struct PerFrame {
        double batches, drawn, calls;
    };
    auto measure = [&](const std::function<void()>& fn) {
        s_benchWorldMapBatches = s_benchWorldMapDrawn = 0;
        const uint32_t calls = g_grCounters[GR_COUNTER_DRAW_CALLS];
        for (int i = 0; i < 60; ++i)
            fn();
        return PerFrame{s_benchWorldMapBatches / 60.0, s_benchWorldMapDrawn / 60.0,
                        (g_grCounters[GR_COUNTER_DRAW_CALLS] - calls) / 60.0};
    };
    const PerFrame viewCounts = measure(frame), plainCounts = measure(plain);
    char figure[240], reference[200];
    snprintf(figure, sizeof figure, "%s: map view Update and Draw per frame, world 0 panned (%zu chunk tiles loaded; "
             "per frame %.1f batches, %.1f geometry drawn, %.1f back-end draw calls)",
             backEnd, chunks, viewCounts.batches, viewCounts.drawn, viewCounts.calls);
    snprintf(reference, sizeof reference, "the %zu tile models as one flat list, one call (%.1f batches, %.1f geometry "
             "drawn, %.1f back-end draw calls)", flat.size(), plainCounts.batches, plainCounts.drawn, plainCounts.calls);
    // Checked: chunks loaded, the view draws in several batches (its
    // groups), the flat list in exactly one, and both draw geometry.
    BenchCompare(figure, reference, BenchPerItem("ms/frame", 1, 1e3), frame, plain, [&] {
        return chunks > 0 && frames > 200 && plainFrames > 0 && viewCounts.batches > 1 && plainCounts.batches == 1 &&
               viewCounts.drawn > 0 && plainCounts.drawn > 0;
    });
    for (HGrModel m : flat)
        HandleClose(m);
    view.Destroy();
}

void BenchWorldMapNoPump() {}

void BenchWorldMapPump() {
    vhtest::Dx9PumpMessages();
}

}  // namespace

BENCH(worldmap_view) {
    // The placeholder art of the view's layers and world 0's generated
    // tiles (tools/content/make_ui_art.py, gen_world_tiles.py) in a new
    // default archive.
    vhtest::TempDir dir(L"vh_bench_worldmap");
    uint32_t error = 0, failed = 0;
    HArchive archive = ArchiveOpen(dir.At(L"data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!archive) {
        BenchReport("map view: no archive", error, "error", false);
        return;
    }
    ArchiveSetDefault(archive);
    const uint32_t packed = ArtPackFolder(archive, BenchWorldMapBuildFolder(L"game\\ui\\controls\\uiart").c_str(), &failed) +
                            ArtPackFolder(archive, BenchWorldMapBuildFolder(L"game\\ui\\game\\map\\worldtiles").c_str(),
                                          &failed);
    if (packed < 1000 || failed) {
        BenchReport("map view: the art and world tiles beside the program could not be packed", failed, "files",
                    false);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        return;
    }
    {
        s_benchWorldMapNextEntry = nullptr;
        const BenchNullDevice device(BenchWorldMapCountingEntry);
        BenchWorldMapViewOn("null back end", BenchWorldMapNoPump);
    }
    // Direct3D 9: a 1024 x 768 window, the counting entry in front of the
    // back end's own.
    IGrDeviceResetInterface();
    s_benchWorldMapNextEntry = IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, BenchWorldMapCountingEntry);
    if (HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr)) {
        GrDevice* device = GrDeviceFromHandle(handle);
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, 1024);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, 768);
        // The window and the device are made by the first frame, as the
        // game's are long before a map window opens.
        GrDeviceEndFrame(device);
        vhtest::Dx9PumpMessages();
        BenchWorldMapViewOn("Direct3D 9", BenchWorldMapPump);
        GrDeviceSetDefault(nullptr);
        HandleClose(handle);
        vhtest::Dx9Shutdown();
    } else {
        BenchReport("map view on Direct3D 9: no device", 0, "devices", false);
    }
    IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, s_benchWorldMapNextEntry);
    s_benchWorldMapNextEntry = nullptr;
    IGrDeviceResetInterface();
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
