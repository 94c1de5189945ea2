// Composites: parsing the generated composite data file (MB/s) beside a plain
// read of its bytes; player composites built from it; and painting a fully dressed part set into a model's
// skin and armour textures (queued painting, then the queue worked off) beside
// the same region blits issued directly to the graphics layer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/model.h"
#include "game/composite/composite.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpstex.h"
#include "game/composite/data/cpsdata.h"
#include "testsupport/tempdir.h"

namespace {

std::wstring CompositeBenchDataFile() {
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\game\\composite\\data\\cpsdata\\cpsdata.bin";
}

HGrTexture CompositeBenchImage(uint32_t width, uint32_t height, uint8_t fill) {
    const uint32_t dims[2] = {width, height};
    void* level = nullptr;
    void* bits = GrImageAlloc(19, dims, 1, &level);
    memset(level, fill, width * height);
    HGrTexture texture = GrTextureCreate(bits, 19, dims, 1, 0x40);
    GrImageFree(bits);
    return texture;
}

}  // namespace

BENCH(composite) {
    // The data file: the parse into the three tables beside a pass that
    // reads every 16-bit word of the same bytes.
    const std::vector<uint8_t> bytes = BenchReadFile(CompositeBenchDataFile());
    if (bytes.empty()) {
        BenchReportChecked("composite data file found", 0, "", false);
        return;
    }
    uint32_t sum = 0;
    BenchCompare(
        "composite data parse", "plain read of the bytes",
        BenchRate("MB/s", bytes.size() / 1e6),
        [&] { CompositeDataParse(bytes.data(), (uint32_t)bytes.size()); },
        [&] {
            uint32_t s = 0;
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                s += bytes[i] | (bytes[i + 1] << 8);
            sum = s;
            BenchKeep(sum);
        },
        [&] {
            uint32_t items = 0;
            CompositeDataGetItems(&items);
            return CompositeDataGetRaceCount() == 3 && items > 100;
        });
    CompositeDataFree();

    // Painting: every component of profession 3, sex 0 with its images in
    // both layers, at full resolution, then the work done on the textures.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    blits[0] = CompositeTexCreateBlitTexture(0, 0, 0);
    blits[1] = CompositeTexCreateBlitTexture(1, 0, 0);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreate(L"bench_composite.mdl", origin, 0, blits);
    HGrTexture skin = CompositeBenchImage(128, 256, 0x11);
    HGrTexture armour = CompositeBenchImage(128, 256, 0x22);
    const uint32_t prof = 3, sex = 0;
    uint32_t regions = 0;
    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component)
        for (uint32_t blit = 0; blit < 2; ++blit) {
            uint32_t count = 0;
            ConstCompositeGetComponentRects(prof, sex, blit, component, &count);
            regions += count;
        }
    BenchCompare(
        "paint a dressed part set (ms to completion)", "the same blits issued directly",
        BenchPerItem("ms/set", 1, 1e3),
        [&] {
            for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                CompositeTexBlit(model, skin, prof, sex, 0, component, 0, 1);
                CompositeTexBlit(model, armour, prof, sex, 1, component, 0, 0);
            }
            IGrTextureMakeReady(blits[0]);
            IGrTextureMakeReady(blits[1]);
        },
        [&] {
            for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                for (uint32_t blit = 0; blit < 2; ++blit) {
                    uint32_t count = 0;
                    const CompositeRect* rects =
                        ConstCompositeGetComponentRects(prof, sex, blit, component, &count);
                    uint32_t bx = rects[0].x0, by = rects[0].y0;
                    for (uint32_t i = 1; i < count; ++i) {
                        bx = rects[i].x0 < bx ? rects[i].x0 : bx;
                        by = rects[i].y0 < by ? rects[i].y0 : by;
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        const int32_t pos[2] = {(int32_t)rects[i].x0, (int32_t)rects[i].y0};
                        const int32_t src[4] = {(int32_t)(rects[i].x0 - bx), (int32_t)(rects[i].y0 - by),
                                                (int32_t)(rects[i].x1 - bx), (int32_t)(rects[i].y1 - by)};
                        GrTextureBlt(blits[blit], pos, blit ? armour : skin, src, 0, blit ? 0 : 1);
                    }
                }
            }
            IGrTextureMakeReady(blits[0]);
            IGrTextureMakeReady(blits[1]);
        },
        [&] { return regions > 16 && IGrTextureIsReady(blits[0]) && IGrTextureIsReady(blits[1]); });
    HandleClose(skin);
    HandleClose(armour);
    HandleClose(model);
    HandleClose(blits[0]);
    HandleClose(blits[1]);
}

namespace {

// The generated model file the model benchmarks load (tools/content/gen_model.py).
std::wstring CompositeBenchModelFile() {
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\model\\modeldata\\character.mdl";
}

// An item composite of the profession for each item kind 14..19 (0: none).
void CompositeBenchItems(uint32_t profession, uint32_t items[6]) {
    uint32_t count = 0;
    const CompositeDataItem* records = CompositeDataGetItems(&count);
    for (uint32_t kind = 14; kind < 20; ++kind) {
        items[kind - 14] = 0;
        for (uint32_t id = 1; id < count && !items[kind - 14]; ++id) {
            const uint32_t header = records[id].header;
            if (CompositeHeaderKind(header) == kind && CompositeHeaderProfession(header) == profession &&
                !(header & COMPOSITE_HEADER_DEV))
                items[kind - 14] = id;
        }
    }
}

}  // namespace

// Player composites from the generated composite data: a fully dressed
// player's rebuild (its texture painting queued, with placeholder images
// since the part files are not there); and
// creating 100 player composites beside loading one model file 100 times.
BENCH(composite_player) {
    const std::vector<uint8_t> bytes = BenchReadFile(CompositeBenchDataFile());
    if (bytes.empty() || !CompositeDataParse(bytes.data(), (uint32_t)bytes.size())) {
        BenchReportChecked("composite data file found", 0, "", false);
        return;
    }
    // The models look their files up in an archive of the benchmark's own.
    ExeApiInitialize();
    vhtest::TempDir dir(L"vh_bench_composite_player");
    HArchive archive = ArchiveOpen((dir.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReportChecked("composite player archive opened", 0, "", false);
        CompositeDataFree();
        return;
    }
    ArchiveSetDefault(archive);
    const float origin[3] = {0, 0, 0};
    const uint32_t appearance = 3u << 20;
    HModel model = nullptr;
    HComposite player = CompositeCreatePlayer(0, 0, appearance, origin, &model, nullptr);
    CompositeFlushCache();
    uint32_t items[6];
    CompositeBenchItems(3, items);
    // The part files are not in the archive: every image is a placeholder
    // that never arrives, so the figure is the rebuild with its painting
    // queued, not the painting done.
    const CCompositeBase* object =
        static_cast<const CCompositeBase*>(HandleGetObject(player, COMPOSITE_HANDLE_KEY));
    uint32_t rebuilt = 0;
    BenchMeasure(
        "CompositeFlushCache, fully dressed player (ms, painting queued)", BenchPerItem("ms/rebuild", 1, 1e3),
        [&] {
            CompositeClearItems(player);
            for (uint32_t id : items)
                if (id)
                    CompositeSetItem(player, id, 0xE038, 0);
            CompositeFlushCache();
            rebuilt += !CompositeBaseIsPending(object);
        },
        [&] { return rebuilt > 0 && !CompositeBaseIsPending(object); });
    HandleClose(model);
    HandleClose(player);

    const std::wstring modelFile = CompositeBenchModelFile();
    uint32_t created = 0, loaded = 0;
    BenchCompare(
        "100 player composites created and built", "one model file loaded 100 times",
        BenchPerItem("ms/100", 1, 1e3),
        [&] {
            HComposite made[100];
            for (HComposite& composite : made)
                composite = CompositeCreatePlayer(0, 1, appearance, origin, nullptr, nullptr);
            CompositeFlushCache();
            for (HComposite composite : made)
                HandleClose(composite);
            created = 100;
        },
        [&] {
            HModel models[100];
            for (HModel& m : models)
                m = ModelCreate(modelFile.c_str(), origin, 0, nullptr);
            loaded = 0;
            for (HModel m : models) {
                loaded += m != nullptr;
                HandleCloseSafe(m);
            }
        },
        [&] { return created == 100 && loaded == 100; });
    CompositeDataFree();
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
